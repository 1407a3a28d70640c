// The web page in Chromium beside native kry: key derivation, unlock and lock data rate, and the
// peak memory of the tab, for containers of the given sizes. Run through bench/web.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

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
      { input: input + '\n' });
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

async function waitFor(page, selector, what, ms = 600_000) {
  if (process.env.RZ_BENCH_VERBOSE) console.log(`  waiting for ${what}`);
  try {
    await page.waitForSelector(selector, { timeout: ms, visible: true });
  } catch (e) {
    throw new Error(`${what} did not come within ${ms / 1000} s`);
  }
}

async function downloaded(folder, name, ms = 600_000) {
  if (process.env.RZ_BENCH_VERBOSE) console.log(`  waiting for the download ${name}`);
  const end = Date.now() + ms;
  for (;;) {
    const file = path.join(folder, name);
    if (fs.existsSync(file) && !fs.readdirSync(folder).some((f) => f.endsWith('.crdownload'))) return file;
    if (Date.now() > end) throw new Error(`the download ${name} did not come within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function main() {
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: path.join(work, 'profile'),
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run'],
  });
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete window.showDirectoryPicker; });
  await page.goto(pathToFileURL(path.join(build, 'rerorezu.html')).href);
  await waitFor(page, 'body[data-ready="1"]', 'the page');

  const run = async (button, file, answer) => {
    await page.evaluate(() => { delete document.body.dataset.status; });
    const input = await page.$(file.folder ? '#folder' : '#container');
    await input.uploadFile(file.path);
    await page.click(button);
    return answer();
  };
  const typePassword = async (twice) => {
    await waitFor(page, '#password-dialog[open] #password-1', 'the password dialog');
    await page.type('#password-1', password);
    if (twice) await page.type('#password-2', password);
    const start = process.hrtime.bigint();
    await page.click('#password-ok');
    return start;
  };
  const closeAll = async () => {
    for (;;) {
      const status = await page.evaluate(() => document.body.dataset.status);
      if (status !== undefined) return;
      for (const id of ['#box-ok', '#errors-ok', '#names-close']) {
        const b = await page.$(`${id}`);
        if (b && (await b.isVisible())) await b.click();
      }
      await new Promise((r) => setTimeout(r, 20));
    }
  };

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
  execFileSync(kry, ['lock', empty, '-o', path.join(work, 'leer.kryx'), '--password-stdin', '-q'], { input: password + '\n' });
  const kdfPage = [];
  for (let i = 0; i < 3; ++i) {
    let start;
    await run('#list', { path: path.join(work, 'leer.kryx') }, async () => {
      start = await typePassword(false);
      await waitFor(page, '#names-dialog[open]', 'the content list');
    });
    kdfPage.push(seconds(start));
    await closeAll();
  }
  const kdf = kdfPage.sort((a, b) => a - b)[1];
  const kdfNative = native(['list', path.join(work, 'leer.kryx')], password);
  console.log(`Key derivation (Argon2id, 256 MiB, 3 passes): page ${kdf.toFixed(2)} s, kry ${kdfNative.toFixed(2)} s, ` +
    `ratio ${(kdf / kdfNative).toFixed(2)}`);

  for (const mib of sizes) {
    const folder = path.join(work, `Daten${mib}`);
    fs.mkdirSync(folder);
    // Four files of incompressible bytes.
    execFileSync('sh', ['-c', `for i in 1 2 3 4; do head -c ${(mib * kMiB) / 4} /dev/urandom > "${folder}/teil$i.bin"; done`]);
    const container = path.join(work, `daten${mib}.kryx`);
    execFileSync(kry, ['lock', folder, '-o', container, '--password-stdin', '-q'], { input: password + '\n' });
    const bytes = fs.statSync(container).size;

    let unlockTime = 0;
    const unlockPeak = await peakDuring(browser, () => run('#unlock', { path: container }, async () => {
      await waitFor(page, '#destination-dialog[open] #destination-download', 'the destination question');
      await page.click('#destination-download');
      const start = await typePassword(false);
      await waitFor(page, '#box[open] #box-ok', 'the end of the unlock');
      unlockTime = seconds(start);
      await closeAll();
      await downloaded(downloads, `daten${mib}.zip`);
    }));
    fs.rmSync(path.join(downloads, `daten${mib}.zip`));
    const unlockNative = native(() => ['unlock', container, '-C', fs.mkdtempSync(path.join(work, 'aus-'))], password);

    let lockTime = 0;
    const lockPeak = await peakDuring(browser, () => run('#lock-go', { path: folder, folder: true }, async () => {
      await waitFor(page, '#box[open] #box-yes', 'the confirmation');
      await page.click('#box-yes');
      await waitFor(page, '#name-dialog[open] #name-ok', 'the container name');
      await page.click('#name-ok');
      const start = await typePassword(true);
      await waitFor(page, '#box[open] #box-ok', 'the end of the lock');
      lockTime = seconds(start);
      await closeAll();
      await downloaded(downloads, `Daten${mib}.kryx`);
    }));
    fs.rmSync(path.join(downloads, `Daten${mib}.kryx`));
    const lockNative = native(['lock', folder, '-o', path.join(work, 'nativ.kryx'), '--replace'], `${password}\n${password}`);

    const rate = (t, k) => (bytes / kMiB / Math.max(t - k, 1e-3)).toFixed(0);
    const line = (what, page, nat, peak) =>
      `${what}: page ${page.toFixed(2)} s (${rate(page, kdf)} MiB/s), kry on one core ${nat.toFixed(2)} s ` +
      `(${rate(nat, kdfNative)} MiB/s), data rate page/kry ${((nat - kdfNative) / (page - kdf)).toFixed(2)}; ` +
      `peak tab ${(peak.renderer / kMiB).toFixed(0)} MiB, all Chromium processes ${(peak.all / kMiB).toFixed(0)} MiB`;
    console.log(`${mib} MiB container (${(bytes / kMiB).toFixed(0)} MiB):`);
    console.log('  ' + line('unlock', unlockTime, unlockNative, unlockPeak));
    console.log('  ' + line('lock', lockTime, lockNative, lockPeak));
    fs.rmSync(folder, { recursive: true });
    fs.rmSync(container);
  }
  await browser.close();
}

try {
  await main();
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
