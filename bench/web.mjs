// The web page in Chromium beside native kry: key derivation, unlock and lock data rate, and the
// peak memory of the tab, for containers of the given sizes. Run through bench/web.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { serveSite as serve } from '../web/serve.mjs';

const build = process.env.RZ_WEB_BUILD;
const kry = process.env.RZ_KRY;
const sizes = (process.env.RZ_BENCH_SIZES || '256').split(',').map(Number);  // MiB
const puppeteer = createRequire(path.join(build, 'npm', 'package.json'))('puppeteer-core');
const work = fs.mkdtempSync(path.join(process.env.RZ_BENCH_WORK || '/var/tmp', 'rz-web-bench-'));
const password = 'bench';
const kMiB = 1024 * 1024;

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;

// Native kry on one core, as the page has one thread: the median of three runs.
function native(args, input) {
  const times = [];
  for (let i = 0; i < 3; ++i) {
    const start = process.hrtime.bigint();
    execFileSync('taskset', ['-c', '0', kry, ...(typeof args === 'function' ? args() : args), '--password-stdin', '-q'],
      { input: input + '\n', timeout: kStepMs, maxBuffer: 1 << 30 });
    times.push(seconds(start));
  }
  return times.sort((a, b) => a - b)[1];
}

// The peak resident memory of Chromium's processes while work runs: the renderer that holds the
// tab (its worker too), and all of them together (the browser process keeps the Blobs).
async function peakDuring(browser, work) {
  const root = browser.process().pid;
  const peak = { renderer: 0, all: 0 };
  const sample = () => {
    let all = 0;
    for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
      try {
        const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        if (Number(pid) !== root && !cmd.includes('chromium')) continue;
        const rss = Number(fs.readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ')[1]) * 4096;
        all += rss;
        if (cmd.includes('--type=renderer')) peak.renderer = Math.max(peak.renderer, rss);
      } catch (e) {}
    }
    peak.all = Math.max(peak.all, all);
  };
  const timer = setInterval(sample, 100);
  try {
    await work();
  } finally {
    clearInterval(timer);
    sample();
  }
  return peak;
}

// Every wait ends: a step that does not come within its time fails naming it.
const kStepMs = 600_000;
const verbose = (what) => { if (process.env.RZ_BENCH_VERBOSE) console.log(`  waiting for ${what}`); };

async function waitFor(page, selector, what, ms = kStepMs) {
  verbose(what);
  try {
    await page.waitForSelector(selector, { timeout: ms, visible: true });
  } catch (e) {
    throw new Error(`${what} did not come within ${ms / 1000} s`);
  }
}

async function waitUntil(condition, what, ms = kStepMs) {
  verbose(what);
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} did not come within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The browser's downloads as it tells of them (each saved under its own id, so that no name of an
// earlier one is in the way): one that the page offers begins within a minute of the step that
// offers it; it fails at once when the browser cancels it, and when it stalls for two minutes.
class Downloads {
  constructor(session, folder) {
    this.folder = folder;
    this.byId = new Map();
    session.on('Browser.downloadWillBegin', (e) => this.byId.set(e.guid, { name: e.suggestedFilename, state: 'begun',
      received: 0, changed: Date.now() }));
    session.on('Browser.downloadProgress', (e) => {
      const d = this.byId.get(e.guid);
      if (!d) return;
      if (e.receivedBytes !== d.received || e.state !== d.state) d.changed = Date.now();
      Object.assign(d, { state: e.state, received: e.receivedBytes, total: e.totalBytes });
    });
  }

  // The path of the finished download of this name; the browser forgets it.
  async finished(name, beginMs = 60_000, stallMs = 120_000) {
    verbose(`the download ${name}`);
    const start = Date.now();
    for (;;) {
      const found = [...this.byId].find(([, d]) => d.name === name);
      if (found) {
        const [id, d] = found;
        if (d.state === 'completed') {
          this.byId.delete(id);
          return path.join(this.folder, id);
        }
        if (d.state === 'canceled')
          throw new Error(`the browser cancelled the download ${name} after ${(d.received / kMiB).toFixed(0)} MiB`);
        if (Date.now() - d.changed > stallMs)
          throw new Error(`the download ${name} stalled at ${(d.received / kMiB).toFixed(0)} MiB for ${stallMs / 1000} s`);
      } else if (Date.now() - start > beginMs) {
        throw new Error(`the download ${name} did not begin within ${beginMs / 1000} s`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

// Where the worker spends its time (RZ_BENCH_PROFILE=1): the samples of the browser's profiler,
// counted by the function they were taken in (WebAssembly's by their index, the page's by name).
const profiling = Boolean(process.env.RZ_BENCH_PROFILE);
async function startProfile(page) {
  const worker = await waitUntil(() => page.workers()[0], 'the page\'s worker', 10_000);
  await worker.client.send('Profiler.enable');
  await worker.client.send('Profiler.setSamplingInterval', { interval: 1000 });
  await worker.client.send('Profiler.start');
  return worker.client;
}
async function printProfile(client, what) {
  const { profile } = await client.send('Profiler.stop');
  const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  profile.samples.forEach((id, i) => {
    const frame = byNode.get(id).callFrame;
    const name = frame.functionName || `(${frame.url ? path.basename(frame.url) : 'native'})`;
    self.set(name, (self.get(name) || 0) + (profile.timeDeltas[i] || 0));
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  console.log(`  where the worker's time went in the ${what} (${(total / 1e6).toFixed(2)} s sampled):`);
  for (const [name, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 12))
    console.log(`    ${(100 * us / total).toFixed(1).padStart(5)} %  ${name}`);
}

async function main() {
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  // The site over http on the loopback, as a web host serves it: a page there may use the browser's
  // private storage, which stands in for the folder and the file a user picks (a real picker is a
  // window of the system that no driver reaches); the single page from file:// may not.
  const server = await serve(path.join(build, 'site'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run'],
  });
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
  const offered = new Downloads(session, downloads);

  // A new tab for each run, so that what one run leaves in its renderer does not count for the next:
  // the single page from file://, where everything comes out as a download, or (streaming) the site,
  // where the folder and the file to save in are picked and written as the work goes.
  const openPage = async (streaming) => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument((streaming) => {
      if (streaming) {
        window.showDirectoryPicker = async () =>
          (await navigator.storage.getDirectory()).getDirectoryHandle('Ziel', { create: true });
        window.showSaveFilePicker = async (options) =>
          (await navigator.storage.getDirectory()).getFileHandle(options.suggestedName, { create: true });
      } else {
        delete window.showDirectoryPicker;
        delete window.showSaveFilePicker;
      }
    }, streaming);
    await page.goto(streaming ? `http://127.0.0.1:${server.address().port}/` : pathToFileURL(path.join(build, 'rerorezu.html')).href);
    await waitFor(page, 'body[data-ready="1"]', 'the page');
    return page;
  };
  const clearPrivate = (page) => page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) await root.removeEntry(name, { recursive: true });
  });

  const run = async (page, button, file, answer) => {
    await page.evaluate(() => { delete document.body.dataset.status; });
    const input = await page.$(file.folder ? '#folder' : '#container');
    await input.uploadFile(file.path);
    await page.click(button);
    return answer();
  };
  const typePassword = async (page, twice) => {
    await waitFor(page, '#password-dialog[open] #password-1', 'the password dialog');
    await page.type('#password-1', password);
    if (twice) await page.type('#password-2', password);
    const start = process.hrtime.bigint();
    await page.click('#password-ok');
    return start;
  };
  // Closes what the page still shows until the operation has ended.
  const closeAll = (page) => waitUntil(async () => {
    if ((await page.evaluate(() => document.body.dataset.status)) !== undefined) return true;
    for (const id of ['#box-ok', '#errors-ok', '#names-close']) {
      const b = await page.$(`${id}`);
      if (b && (await b.isVisible())) await b.click();
    }
    return false;
  }, 'the end of the operation', 60_000);

  // How a page can read a picked file: synchronously in a worker (FileReaderSync, what the page
  // does) or with a promise per slice on the page's own thread (what running the operations there
  // through Asyncify would take), 4 MiB slices of a file of 256 MiB.
  {
    const probe = path.join(work, 'lesen.bin');
    execFileSync('head', ['-c', String(256 * kMiB), '/dev/urandom'], { stdio: ['ignore', fs.openSync(probe, 'w'), 'inherit'] });
    const scratch = await browser.newPage();
    await scratch.setContent('<input type="file" id="f">');
    await (await scratch.$('#f')).uploadFile(probe);
    const rates = await scratch.evaluate(async () => {
      const file = document.getElementById('f').files[0];
      const slice = 4 << 20;
      let start = performance.now();
      for (let at = 0; at < file.size; at += slice) await file.slice(at, at + slice).arrayBuffer();
      const onPage = file.size / 1048576 / ((performance.now() - start) / 1000);
      const source = `onmessage = (e) => { const f = e.data, r = new FileReaderSync(), t = performance.now();
        for (let at = 0; at < f.size; at += ${slice}) r.readAsArrayBuffer(f.slice(at, at + ${slice}));
        postMessage(f.size / 1048576 / ((performance.now() - t) / 1000)); };`;
      const worker = new Worker(URL.createObjectURL(new Blob([source])));
      const inWorker = await new Promise((ok) => { worker.onmessage = (e) => ok(e.data); worker.postMessage(file); });
      return { onPage, inWorker };
    });
    console.log(`Reading a picked file of 256 MiB in 4 MiB slices: in the worker (FileReaderSync) ` +
      `${rates.inWorker.toFixed(0)} MiB/s, on the page's thread (a promise per slice) ${rates.onPage.toFixed(0)} MiB/s`);
    await scratch.close();
    fs.rmSync(probe);
  }

  // Key derivation: listing a strong container of an empty folder is almost only that.
  const empty = path.join(work, 'leer');
  fs.mkdirSync(empty);
  execFileSync(kry, ['lock', empty, '-o', path.join(work, 'leer.kryx'), '--password-stdin', '-q'], { input: password + '\n', timeout: kStepMs });
  const kdfPage = [];
  {
    const page = await openPage(false);
    for (let i = 0; i < 3; ++i) {
      let start;
      await run(page, '#list', { path: path.join(work, 'leer.kryx') }, async () => {
        start = await typePassword(page, false);
        await waitFor(page, '#names-dialog[open]', 'the content list');
      });
      kdfPage.push(seconds(start));
      await closeAll(page);
    }
    await page.close();
  }
  const kdf = kdfPage.sort((a, b) => a - b)[1];
  const kdfNative = native(['list', path.join(work, 'leer.kryx')], password);
  console.log(`Key derivation (Argon2id, 256 MiB, 3 passes): page ${kdf.toFixed(2)} s, kry ${kdfNative.toFixed(2)} s, ` +
    `ratio ${(kdf / kdfNative).toFixed(2)}`);

  for (const mib of sizes) {
    const folder = path.join(work, `Daten${mib}`);
    fs.mkdirSync(folder);
    // Four files of incompressible bytes.
    execFileSync('sh', ['-c', `for i in 1 2 3 4; do head -c ${(mib * kMiB) / 4} /dev/urandom > "${folder}/teil$i.bin"; done`],
      { timeout: kStepMs });
    const container = path.join(work, `daten${mib}.kryx`);
    execFileSync(kry, ['lock', folder, '-o', container, '--password-stdin', '-q'], { input: password + '\n', timeout: kStepMs });
    const bytes = fs.statSync(container).size;
    const rows = [];

    // Unlock: into a zip download, and into a picked folder.
    for (const streaming of [false, true]) {
      const page = await openPage(streaming);
      let time = 0;
      const peak = await peakDuring(browser, () => run(page, '#unlock', { path: container }, async () => {
        const button = streaming ? '#destination-folder' : '#destination-download';
        await waitFor(page, `#destination-dialog[open] ${button}`, 'the destination question');
        await page.click(button);
        const start = await typePassword(page, false);
        // Into a picked folder, the error list tells that it keeps no permission bits.
        await waitFor(page, '#box[open] #box-ok, #errors-dialog[open] #errors-ok', 'the end of the unlock');
        time = seconds(start);
        await closeAll(page);
        if (!streaming) fs.rmSync(await offered.finished(`daten${mib}.zip`));
      }));
      if (streaming) await clearPrivate(page);
      await page.close();
      rows.push({ what: streaming ? 'unlock into a picked folder' : 'unlock into a zip download', time, peak,
        native: 'unlock' });
    }
    const unlockNative = native(() => ['unlock', container, '-C', fs.mkdtempSync(path.join(work, 'aus-'))], password);

    // Lock: into a download, and into a file picked to save it in.
    for (const streaming of [false, true]) {
      const page = await openPage(streaming);
      const profiler = profiling ? await startProfile(page) : null;
      let time = 0;
      const peak = await peakDuring(browser, () => run(page, '#lock-go', { path: folder, folder: true }, async () => {
        await waitFor(page, '#box[open] #box-yes', 'the confirmation');
        await page.click('#box-yes');
        await waitFor(page, '#name-dialog[open] #name-ok', 'the container name');
        await page.click('#name-ok');
        const start = await typePassword(page, true);
        await waitFor(page, '#box[open] #box-ok', 'the end of the lock');
        time = seconds(start);
        await closeAll(page);
        if (!streaming) fs.rmSync(await offered.finished(`Daten${mib}.kryx`));
      }));
      if (profiler) await printProfile(profiler, `lock of ${mib} MiB ${streaming ? 'into a picked file' : 'into a download'}`);
      if (streaming) await clearPrivate(page);
      await page.close();
      rows.push({ what: streaming ? 'lock into a picked file' : 'lock into a download', time, peak, native: 'lock' });
    }
    const lockNative = native(['lock', folder, '-o', path.join(work, 'nativ.kryx'), '--replace'], `${password}\n${password}`);

    const rate = (t, k) => (bytes / kMiB / Math.max(t - k, 1e-3)).toFixed(0);
    console.log(`${mib} MiB container (${(bytes / kMiB).toFixed(0)} MiB); kry on one core: unlock ${unlockNative.toFixed(2)} s ` +
      `(${rate(unlockNative, kdfNative)} MiB/s), lock ${lockNative.toFixed(2)} s (${rate(lockNative, kdfNative)} MiB/s)`);
    for (const r of rows) {
      const nat = r.native === 'unlock' ? unlockNative : lockNative;
      console.log(`  ${r.what}: page ${r.time.toFixed(2)} s (${rate(r.time, kdf)} MiB/s), data rate page/kry ` +
        `${((nat - kdfNative) / (r.time - kdf)).toFixed(2)}; peak tab ${(r.peak.renderer / kMiB).toFixed(0)} MiB, ` +
        `all Chromium processes ${(r.peak.all / kMiB).toFixed(0)} MiB`);
    }
    fs.rmSync(folder, { recursive: true });
    fs.rmSync(container);
  }
  await browser.close();
  server.close();
}

// The content list of a strong container of many entries (RZ_BENCH_LIST: their numbers), in
// Chromium and Firefox, beside kry list on the same container (on all cores, and on one): the time
// from the password to the list shown, the longest the page's own thread was held meanwhile (a timer
// every 10 ms on the page tells how late it came) and, for Chromium, the peak resident memory of the
// tab; then scrolling: End pressed in the list, and the last row's name shown.
async function listing(counts) {
  const server = await serve(path.join(build, 'site'));
  for (const count of counts) {
    const folder = path.join(work, `Liste${count}`);
    // As a tree of sources: a hundred files a folder, names of some length, a few bytes each.
    for (let i = 0; i < count; ++i) {
      const dir = path.join(folder, `bereich-${Math.floor(i / 1000)}`, `modul-${Math.floor(i / 100) % 10}`);
      if (i % 100 === 0) fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, `datei-${String(i).padStart(6, '0')}.h`), `#define D${i}\n`);
    }
    const container = path.join(work, `liste${count}.kryx`);
    execFileSync(kry, ['lock', folder, '-o', container, '--password-stdin', '-q'], { input: password + '\n', timeout: kStepMs });
    fs.rmSync(folder, { recursive: true });
    const nativeAll = (() => {
      const times = [];
      for (let i = 0; i < 3; ++i) {
        const start = process.hrtime.bigint();
        execFileSync(kry, ['list', container, '--password-stdin', '-q'], { input: password + '\n', timeout: kStepMs, maxBuffer: 1 << 30 });
        times.push(seconds(start));
      }
      return times.sort((a, b) => a - b)[1];
    })();
    const nativeOne = native(['list', container], password);
    console.log(`${count} entries: kry list ${nativeAll.toFixed(2)} s (on one core ${nativeOne.toFixed(2)} s); ` +
      `wanted from the page: at most ${(2 * nativeAll + 0.5).toFixed(2)} s`);
    for (const kind of ['chromium', 'firefox']) {
      const profile = fs.mkdtempSync(path.join(work, `profile-list-${kind}-`));
      const browser = await puppeteer.launch(kind === 'chromium'
        ? { executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
            args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run'] }
        : { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, userDataDir: profile });
      const times = [];
      const held = [];
      const longest = [];
      let peak = { renderer: 0 };
      let scrolled = 0;
      for (let round = 0; round < 3; ++round) {
        const page = await browser.newPage();
        await page.goto(pathToFileURL(path.join(build, 'rerorezu.html')).href);
        await waitFor(page, 'body[data-ready="1"]', 'the page');
        await (await page.$('#container')).uploadFile(container);
        await page.click('#list');
        await waitFor(page, '#password-dialog[open] #password-1', 'the password dialog');
        await page.type('#password-1', password);
        // The page's thread: how late a timer of 10 ms came at worst, from the password on.
        await page.evaluate(() => {
          window.rzHeld = 0;
          // Where the browser tells of its long tasks (Chromium), the longest of them too.
          window.rzLongest = 0;
          try {
            new PerformanceObserver((l) => {
              for (const e of l.getEntries()) window.rzLongest = Math.max(window.rzLongest, e.duration);
            }).observe({ type: 'longtask' });
          } catch (e) {}
          let last = performance.now();
          window.rzTimer = setInterval(() => {
            const now = performance.now();
            window.rzHeld = Math.max(window.rzHeld, now - last - 10);
            last = now;
          }, 10);
        });
        let time = 0;
        const shown = async () => {
          const start = process.hrtime.bigint();
          await page.click('#password-ok');
          // (A page before the list made its rows as it was scrolled made them all as table rows.)
          await waitFor(page, '#names-dialog[open] #names-body .row, #names-dialog[open] #names-body tr', 'the content list');
          time = seconds(start);
        };
        if (kind === 'chromium' && round === 0) peak = await peakDuring(browser, shown);
        else await shown();
        const start = process.hrtime.bigint();
        if (await page.$('#names-view')) {
          await page.focus('#names-view');
        await page.keyboard.press('End');
        await page.waitForFunction(() => {
          const last = document.querySelector('#names-body .row.current');
          return last && last.getAttribute('aria-posinset') === last.getAttribute('aria-setsize') && last.textContent;
        }, { timeout: kStepMs });
        }
        scrolled = Math.max(scrolled, seconds(start));
        const h = await page.evaluate(() => { clearInterval(window.rzTimer); return [window.rzHeld, window.rzLongest]; });
        held.push(h[0]);
        longest.push(h[1]);
        const rows = await page.evaluate(() => document.querySelectorAll('#names-body .row, #names-body tr').length);
        times.push(time);
        if (round === 0) console.log(`  ${kind}: ${rows} rows made of the list's ${count} and its folders`);
        await page.close();
      }
      await browser.close();
      const median = times.sort((a, b) => a - b)[1];
      console.log(`  ${kind}: list shown ${median.toFixed(2)} s (median of 3: ${times.map((t) => t.toFixed(2)).join(', ')}), ` +
        `${(median / nativeAll).toFixed(2)} times kry list; the page's thread held at most ` +
        `${Math.max(...held).toFixed(0)} ms` + (kind === 'chromium' ? ` (its longest task ${Math.max(...longest).toFixed(0)} ms)` : '') +
        `; End and the last row in ${(scrolled * 1000).toFixed(0)} ms` +
        (kind === 'chromium' ? `; peak tab ${(peak.renderer / kMiB).toFixed(0)} MiB` : ''));
    }
    fs.rmSync(container);
  }
  server.close();
}

try {
  if (process.env.RZ_BENCH_LIST) await listing(process.env.RZ_BENCH_LIST.split(',').map(Number));
  else await main();
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
