// The web page in Debian's Chromium and Firefox, headless, driven by puppeteer-core: containers that
// kry made (KRY, the strong format as kry writes it now, and its first version) open and come out
// byte for byte; the content list shows folders as the desktop program's does; a container locked in
// the page opens with kry; a wrong password and a damaged container get their boxes; a long list
// makes only the rows in view and is worked with the keys; the single page works from file:// and
// the site over http, neither in another page's frame, and a saved copy of the site points at the
// single page; no request leaves the page's own files. Every state is kept as a picture in
// build-web/shots/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { serveSite as serve } from '../../web/serve.mjs';

const build = process.env.RZ_WEB_BUILD;
const kry = process.env.RZ_KRY;
const makeV1 = process.env.RZ_MAKE_STRONG_V1;
const require = createRequire(path.join(build, 'npm', 'package.json'));
const puppeteer = require('puppeteer-core');

const kPassword = 'Geheim ä 1';
const kWrongPassword = 'Das Paßwort ist falsch eingegeben worden. Zugriff verweigert.';
const kUnlockSuccess = 'Die Dateien wurden erfolgreich aus dem Rerorezu geholt.';
const kLockSuccess = 'Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien müssen Sie noch ' +
  'löschen, damit die Dateien nur noch in der kryx-Datei vorhanden sind!';
// Argon2id over 256 MiB in WebAssembly takes a few seconds on this machine; a step waits this long.
const kStepMs = 60_000;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rz-web-'));
const shots = path.join(build, 'shots');
const source = path.join(work, 'Daten');
const mtime = new Date('2021-03-04T05:06:08Z');

// The folder every container holds: names with umlauts and spaces, an empty file, a file of several
// chunks, folders within folders, an empty folder beside a file (only a strong container keeps it).
// Two names that differ only in letter case, which a zip keeps both; a file of a time after 2038.
const files = {
  'Briefe/an Oma.txt': 'Liebe Oma,\nviele Grüße!\n',
  'Briefe/AN OMA.txt': 'LIEBE OMA',
  'Grüße €.txt': 'Euro',
  'leer.txt': '',
  'Unter/tief/gross.bin': Buffer.from(Array.from({ length: 3 * 1024 * 1024 + 77 }, (_, i) => (i * 131 + (i >> 9)) & 0xff)),
};
const emptyFolder = 'Briefe/Entwürfe';
const late = { name: 'leer.txt', time: new Date('2040-07-01T12:00:00Z') };
// A container of many entries, for the list that makes only the rows in view.
const kLongList = 3000;
const kPhone = { width: 390, height: 844 };

function readTree(root) {
  const out = {};
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else out[path.relative(root, p)] = fs.readFileSync(p);
    }
  };
  walk(root);
  return out;
}

function assertSameTree(root, what) {
  const got = readTree(root);
  assert.deepEqual(Object.keys(got).sort(), Object.keys(files).sort(), `${what}: the names`);
  for (const [name, bytes] of Object.entries(files))
    assert.ok(Buffer.from(bytes).equals(got[name]), `${what}: the bytes of ${name}`);
}

const containers = {};
// Key files made by kry key new, by name.
const keys = {};

before(() => {
  fs.mkdirSync(shots, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) {
    const p = path.join(source, name);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, bytes);
    fs.utimesSync(p, mtime, mtime);
  }
  fs.utimesSync(path.join(source, late.name), late.time, late.time);
  fs.mkdirSync(path.join(source, emptyFolder));
  const lock = (args, out) => {
    execFileSync(kry, ['lock', source, '-o', out, '--password-stdin', '-q', ...args], { input: kPassword + '\n' });
    return out;
  };
  containers.kry = lock([], path.join(work, 'daten.kry'));
  containers.strong = lock(['--strong'], path.join(work, 'daten.kryx'));
  execFileSync(makeV1, [source, path.join(work, 'daten-v1.kryx'), kPassword]);
  containers.strongV1 = path.join(work, 'daten-v1.kryx');
  // A KRY container cut in its last entry's data.
  const whole = fs.readFileSync(containers.kry);
  containers.damaged = path.join(work, 'kaputt.kry');
  fs.writeFileSync(containers.damaged, whole.subarray(0, whole.length - 1000));
  // One of whose names is made the other's twin (names are stored as (527 - b) mod 256).
  const stored = (name) => Buffer.from(Buffer.from(name.replaceAll('/', '\\')).map((b) => (527 - b) & 0xff));
  const twin = whole.indexOf(stored('Briefe/AN OMA.txt'));
  assert.ok(twin > 0, 'the name in the KRY container');
  stored('Briefe/an Oma.txt').copy(whole, twin);
  containers.twins = path.join(work, 'doppelt.kry');
  fs.writeFileSync(containers.twins, whole);
  const many = path.join(work, 'Viele');
  for (let i = 0; i < kLongList; ++i) {
    const dir = path.join(many, `ordner-${Math.floor(i / 100)}`);
    if (i % 100 === 0) fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, `datei-${String(i).padStart(4, '0')}.txt`), '');
  }
  fs.mkdirSync(path.join(work, 'Nichts'));
  containers.empty = path.join(work, 'nichts.kryx');
  execFileSync(kry, ['lock', path.join(work, 'Nichts'), '-o', containers.empty, '--password-stdin', '-q'], { input: kPassword + '\n' });
  containers.long = path.join(work, 'viele.kryx');
  execFileSync(kry, ['lock', many, '-o', containers.long, '--password-stdin', '-q'], { input: kPassword + '\n' });
  // Keys made by kry: one a container is locked for, beside its password, and one it is not.
  for (const name of ['ich', 'fremd']) {
    keys[name] = path.join(work, `${name}.txt`);
    execFileSync(kry, ['key', 'new', '-o', keys[name]], { stdio: 'ignore' });
  }
  const recipient = fs.readFileSync(keys.ich, 'utf8').match(/age1[0-9a-z]+/)[0];
  containers.recipient = lock(['-r', recipient, '--password'], path.join(work, 'empfaenger.kryx'));
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

// The browser with language as its first preferred language (its Accept-Language, which the page
// reads as navigator.languages; Chromium's own words, such as its file input's, from its locale
// too); dark: Firefox in a dark desktop's colours from the start (its
// driver cannot switch a page's colour scheme, Chromium's can).
async function launch(kind, downloads, { dark = false, language = 'de-DE' } = {}) {
  const profile = fs.mkdtempSync(path.join(work, `profile-${kind}-`));
  const languages = `${language},${language.split('-')[0]}`;
  if (kind === 'chromium') {
    const browser = await puppeteer.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      userDataDir: profile,
      // Through LANGUAGE alone: a LANG of a locale the system lacks would take names out of UTF-8.
      env: { ...process.env, LANGUAGE: language.replace('-', '_') },
      args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--no-first-run', '--disable-default-apps', '--disable-features=Translate,MediaRouter,OptimizationHints',
        `--lang=${language}`, `--accept-lang=${languages}`],
    });
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    return browser;
  }
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream,application/zip',
      'browser.download.manager.showWhenStarting': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'intl.accept_languages': languages,
      ...(dark ? { 'ui.systemUsesDarkTheme': 1, 'layout.css.prefers-color-scheme.content-override': 0 } : {}),
    },
  });
}

// Waits for what the page shows next; fails within the step's time naming it.
async function step(page, selector, what, ms = kStepMs) {
  try {
    return await page.waitForSelector(selector, { timeout: ms, visible: true });
  } catch (e) {
    throw new Error(`${what} did not come within ${ms / 1000} s (${selector})`);
  }
}

async function text(page, selector) {
  return page.$eval(selector, (e) => e.textContent);
}

async function shot(page, kind, name) {
  await page.screenshot({ path: path.join(shots, `${kind}-${name}.png`) });
}

// Waits until a download of this name is complete in folder.
async function downloaded(folder, name, ms = kStepMs) {
  const file = path.join(folder, name);
  const end = Date.now() + ms;
  for (;;) {
    const partial = fs.readdirSync(folder).some((f) => f.endsWith('.crdownload') || f.endsWith('.part'));
    if (fs.existsSync(file) && !partial) {
      const size = fs.statSync(file).size;
      await new Promise((r) => setTimeout(r, 200));
      if (fs.statSync(file).size === size) return file;
    }
    if (Date.now() > end) throw new Error(`the download ${name} did not come within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function answerPassword(page, password, twice = false) {
  await step(page, '#password-dialog[open] #password-1', 'the password dialog');
  await page.type('#password-1', password);
  if (twice) await page.type('#password-2', password);
  await page.click('#password-ok');
}

async function box(page, what) {
  await step(page, '#box[open] #box-text', what);
  return { caption: await text(page, '#box-caption'), text: await text(page, '#box-text') };
}

async function closeBox(page, button = '#box-ok') {
  await page.click(button);
  await page.waitForFunction(() => !document.getElementById('box').open, { timeout: 5000 });
}

// The rows of the content list as shown: the name, whether the row is marked as a folder (its class
// and its mark), and the size and time cells.
async function contentRows(page) {
  return page.$$eval('#names-body .row', (rows) => rows.map((row) => ({
    name: row.querySelector('.name').textContent,
    folder: row.classList.contains('folder'),
    folderMark: row.querySelector('.name .folder-mark') !== null,
    fileMark: row.querySelector('.name .file-mark') !== null,
    size: row.querySelector('.size').textContent,
    time: row.querySelector('.time').textContent,
  })));
}

// Checks the content list's rows as the desktop program lists them: the folders (ending in "/",
// marked, without a size) each before every row below it; files with their sizes and times; a
// folder the container keeps with its time, one it does not keep without.
function assertRows(rows, folders, keptFolders, what) {
  assert.deepEqual(rows.map((r) => r.name).sort(), [...Object.keys(files), ...folders.map((f) => f + '/')].sort(),
    `${what}: the names`);
  for (const row of rows) {
    const folder = row.name.endsWith('/');
    assert.equal(row.folder, folder, `${what}: ${row.name} marked as a folder`);
    assert.equal(row.folderMark, folder, `${what}: ${row.name} with the folder's mark`);
    assert.equal(row.fileMark, !folder, `${what}: ${row.name} with the file's mark`);
    if (folder) {
      assert.equal(row.size, '', `${what}: ${row.name} without a size`);
      assert.equal(row.time !== '', keptFolders, `${what}: ${row.name} with a time (${row.time})`);
    } else {
      assert.equal(row.size, Buffer.from(files[row.name]).length.toLocaleString('de-DE'), `${what}: the size of ${row.name}`);
      assert.notEqual(row.time, '', `${what}: the time of ${row.name}`);
    }
  }
  const names = rows.map((r) => r.name);
  for (const [at, name] of names.entries())
    if (name.endsWith('/'))
      for (const [below, other] of names.entries())
        if (other !== name && other.startsWith(name)) assert.ok(below > at, `${what}: ${other} before ${name}`);
}

async function finished(page, what) {
  try {
    await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: kStepMs });
  } catch (e) {
    throw new Error(`the end of ${what} did not come within ${kStepMs / 1000} s`);
  }
  return page.evaluate(() => document.body.dataset.status);
}

for (const kind of ['chromium', 'firefox']) {
  describe(kind, () => {
    let browser;
    let page;
    let downloads;
    let requests;
    let pageUrl;
    let server;

    before(async () => {
      downloads = fs.mkdtempSync(path.join(work, `downloads-${kind}-`));
      browser = await launch(kind, downloads);
      server = await serve(path.join(build, 'site'));
    });
    after(async () => {
      if (browser) await browser.close();
      if (server) server.close();
    });

    // A fresh page at url, every request it makes recorded.
    // With folders, the folder picker gives a folder of the page's own private storage, the picker
    // of a file to save in a file there (made empty, as the browser's own picker does), which a test
    // can read back, and the picker of a file to open its file "gewählt.kryx" (a real picker is a
    // window of the system that no driver reaches).
    async function open(url, folders = false) {
      if (page) await page.close();
      page = await browser.newPage();
      requests = [];
      page.on('request', (r) => requests.push(r.url()));
      if (kind === 'chromium' && !folders) {
        // The browser writes no folder and no file here: everything comes out as a download.
        await page.evaluateOnNewDocument(() => {
          delete window.showDirectoryPicker;
          delete window.showSaveFilePicker;
        });
      }
      if (folders) {
        await page.evaluateOnNewDocument(() => {
          window.showDirectoryPicker = async () =>
            (await navigator.storage.getDirectory()).getDirectoryHandle('Ziel', { create: true });
          window.showSaveFilePicker = async (options) =>
            (await navigator.storage.getDirectory()).getFileHandle(options.suggestedName, { create: true });
          window.showOpenFilePicker = async () => [await (await navigator.storage.getDirectory()).getFileHandle('gewählt.kryx')];
        });
      }
      pageUrl = url;
      await page.goto(url);
      await step(page, 'body[data-ready="1"]', 'the page');
    }

    // Only the page's own files and the Blobs it makes itself; data: (Firefox loads a font of its own
    // that way) holds its bytes in its address and goes nowhere.
    function assertNoRequests() {
      const own = (u) => u === pageUrl || u.startsWith('blob:') || u.startsWith('data:') ||
        (pageUrl.startsWith('http://127.0.0.1') && u.startsWith(new URL('/', pageUrl).href));
      assert.deepEqual(requests.filter((u) => !own(u)), [], 'requests beyond the page\'s own files');
    }

    async function pick(file, on = page) {
      const input = await on.$('#container');
      await input.uploadFile(file);
      await on.waitForFunction((name) => document.getElementById('container-chosen').textContent === name,
        { timeout: 5000 }, path.basename(file));
    }

    // The content list of file, until what shows it (selector) is there.
    async function list(file, selector, what, on = page) {
      await pick(file, on);
      await on.click('#list');
      await answerPassword(on, kPassword);
      await step(on, `#names-dialog[open] ${selector}`, what);
    }

    // A picture of the page's present state in dark colours. Chromium's page is switched to them and
    // back; Firefox's driver cannot switch them, so a second Firefox, dark from the start, opens the
    // page, and show brings it to the same state.
    async function darkShot(name, show) {
      if (kind === 'chromium') {
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
        await shot(page, kind, name);
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
        return;
      }
      const darkBrowser = await launch(kind, downloads, { dark: true });
      try {
        const dark = await darkBrowser.newPage();
        await dark.goto(pageUrl);
        await step(dark, 'body[data-ready="1"]', 'the page in dark colours');
        assert.ok(await dark.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), 'dark colours');
        await show(dark);
        await shot(dark, kind, name);
      } finally {
        await darkBrowser.close();
      }
    }

    // Starts the unlock of file into downloads and gives the password; atDestination runs while the
    // destination question is open.
    async function unlockIntoDownloads(file, atDestination) {
      await pick(file);
      await page.click('#unlock');
      await step(page, '#destination-dialog[open] #destination-download', 'the destination question');
      if (atDestination) await atDestination();
      await page.click('#destination-download');
      await answerPassword(page, kPassword);
    }

    // Takes out of the open content list through button into downloads, back to the list.
    async function takeOutOfList(button) {
      await page.click(button);
      await step(page, '#destination-dialog[open] #destination-download', 'the destination question');
      await page.click('#destination-download');
      assert.equal((await box(page, 'the success box')).text, kUnlockSuccess);
      await closeBox(page);
      await step(page, '#names-dialog[open]', 'the content list again');
    }

    // The lines of the error list that ends the run.
    async function errorLines(what) {
      await step(page, '#errors-dialog[open] #errors-list li', what);
      return page.$$eval('#errors-list li', (lis) => lis.map((li) => li.textContent));
    }

    // Unlocks file into downloads and checks what comes out against the folder.
    async function unlockAndCompare(file, what, pictures) {
      await unlockIntoDownloads(file, pictures && (() => shot(page, kind, 'ziel')));
      const told = await box(page, 'the success box');
      assert.equal(told.text, kUnlockSuccess);
      const zipName = path.basename(file).replace(/\.kryx?$/, '') + '.zip';
      assert.equal(await text(page, '#box-offered'), `Heruntergeladen: „${zipName}“`, 'the box names the zip');
      if (pictures) await shot(page, kind, 'entschluesselt');
      await closeBox(page);
      assert.equal(await finished(page, 'the unlock'), '0');
      const zip = await downloaded(downloads, zipName);
      const out = fs.mkdtempSync(path.join(work, `out-${kind}-`));
      execFileSync('unzip', ['-q', zip, '-d', out]);
      assertSameTree(out, what);
      assert.equal(fs.statSync(path.join(out, 'Grüße €.txt')).mtime.getTime(), mtime.getTime(), `${what}: the time`);
      assert.equal(fs.statSync(path.join(out, late.name)).mtime.getTime(), late.time.getTime(), `${what}: a time after 2038`);
      fs.rmSync(zip);
    }

    test('containers made by kry of every format and version open and come out byte for byte (file://)', async () => {
      await open(pathToFileURL(path.join(build, 'rerorezu.html')).href);
      // A browser whose first language is German gets the page in German.
      assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.getElementById('unlock').textContent]),
        ['de', 'Entschlüsseln...'], 'the page in German');
      await shot(page, kind, 'start');
      if (kind === 'chromium') {
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
        await shot(page, kind, 'start-dunkel');
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
      }
      await unlockAndCompare(containers.kry, 'KRY', true);
      await unlockAndCompare(containers.strong, 'strong, as kry writes it', false);
      await unlockAndCompare(containers.strongV1, 'strong, first version', false);
      assertNoRequests();
    });

    test('the content list shows the names, its folders marked; a picked file comes out as itself, a picked folder with what it holds (the site over http)', async () => {
      await open(`http://127.0.0.1:${server.address().port}/`);
      await list(containers.strong, '#names-body .row', 'the content list');
      // A strong container keeps every folder as an entry of its own, the empty one too.
      const rows = await contentRows(page);
      assertRows(rows, ['Briefe', emptyFolder, 'Unter', 'Unter/tief'], true, 'a strong container');
      const names = rows.map((r) => r.name);
      await shot(page, kind, 'inhalt');
      await darkShot('inhalt-dunkel', async (dark) => {
        await list(containers.strong, '#names-body .row', 'the content list in dark colours', dark);
        assert.deepEqual(await contentRows(dark), rows, 'the content list in dark colours');
        // The same on a phone: the picture in the dark Firefox that is open anyway.
        if (kind === 'firefox') {
          await dark.setViewport(kPhone);
          await shot(dark, kind, 'inhalt-telefon-dunkel');
        }
      });
      const takeOut = async (name) => {
        await page.click(`#names-body input[data-index="${names.indexOf(name)}"]`);
        await takeOutOfList('#names-extract');
        // Unpicked again for the next.
        await page.click(`#names-body input[data-index="${names.indexOf(name)}"]`);
      };
      // Picked through the file input, the container's file is not the page's to write.
      assert.ok(await page.$eval('#names-password', (e) => e.hidden && e.getClientRects().length === 0),
        'the password change offered for a file from the file input');
      await takeOut('Grüße €.txt');
      const file = await downloaded(downloads, 'Grüße €.txt');
      assert.equal(fs.readFileSync(file, 'utf8'), 'Euro');
      fs.rmSync(file);
      // A folder's row takes out what it holds, the empty folder too.
      await takeOut('Briefe/');
      const zip = await downloaded(downloads, 'daten.zip');
      const out = fs.mkdtempSync(path.join(work, `briefe-${kind}-`));
      execFileSync('unzip', ['-q', zip, '-d', out]);
      assert.deepEqual(Object.keys(readTree(out)).sort(), ['Briefe/AN OMA.txt', 'Briefe/an Oma.txt']);
      assert.ok(fs.statSync(path.join(out, emptyFolder)).isDirectory(), 'the empty folder');
      fs.rmSync(zip);
      await page.click('#names-close');
      assert.equal(await finished(page, 'the listing'), '0');

      await page.click('#verify');
      await answerPassword(page, kPassword);
      assert.equal((await box(page, 'the verdict')).text, 'Der Rerorezu ist vollständig: 5 Dateien wurden ohne Fehler gelesen.');
      await shot(page, kind, 'geprueft');
      await closeBox(page);
      assert.equal(await finished(page, 'the check'), '0');
      // Nothing kept in the browser: no cookies, no local storage, no database.
      assert.deepEqual(await page.evaluate(async () => ({
        cookies: document.cookie,
        local: localStorage.length,
        session: sessionStorage.length,
        databases: (await indexedDB.databases()).length,
      })), { cookies: '', local: 0, session: 0, databases: 0 });
      assertNoRequests();
    });

    // Where the focus is and which row is in hand.
    const focus = () => page.evaluate(() => {
      const e = document.activeElement;
      const current = document.querySelector('#names-body .row.current');
      return {
        id: e.id,
        inDialog: e.closest('dialog') === document.getElementById('names-dialog'),
        current: current && { at: Number(current.getAttribute('aria-posinset')), of: Number(current.getAttribute('aria-setsize')),
          name: current.querySelector('.name').textContent, ticked: current.getAttribute('aria-selected') === 'true' },
        made: document.querySelectorAll('#names-body .row').length,
        extract: !document.getElementById('names-extract').disabled,
      };
    });

    test('a long content list makes only the rows in view, is one Tab stop worked with the keys, keeps the focus in the dialog and gives the names the room on a phone', async () => {
      await open(pathToFileURL(path.join(build, 'rerorezu.html')).href);
      await list(containers.long, '#names-body .row', 'the long content list');
      const rows = kLongList + kLongList / 100;  // each file, and the folders they lie in
      let at = await focus();
      assert.equal(at.id, 'names-view', 'the list has the focus');
      assert.deepEqual({ ...at.current, name: undefined }, { at: 1, of: rows, name: undefined, ticked: false });
      const file = /^ordner-\d+\/datei-\d{4}\.txt$/;
      assert.ok(at.made < 100, `${at.made} rows made for ${rows}`);
      assert.equal(at.extract, false, 'nothing ticked, nothing to take out');

      // Each key brings its row into view: made, with its name.
      for (const [keys, want] of [
        [['End'], rows],
        [['Home', 'ArrowDown'], 2],
        [['PageDown', 'PageUp', 'ArrowDown', 'ArrowUp'], 2],
      ]) {
        for (const key of keys) await page.keyboard.press(key);
        at = await focus();
        assert.equal(at.current.at, want, keys.join(', '));
        assert.match(at.current.name, file, keys.join(', '));
        assert.ok(at.made < 100, `${at.made} rows made after ${keys.join(', ')}`);
      }
      await page.keyboard.press('Space');
      at = await focus();
      assert.ok(at.current.ticked && at.extract, 'Space ticks the row, and the picked can be taken out');
      await page.keyboard.press('Space');
      at = await focus();
      assert.ok(!at.current.ticked && !at.extract, 'Space again unticks it');
      await page.keyboard.press('Space');

      // Tab and Shift+Tab go round the dialog's stops: the list once, never a row's box.
      const round = async (key, times) => {
        const seen = [];
        for (let i = 0; i < times; ++i) {
          if (key === 'Tab') await page.keyboard.press('Tab');
          else {
            await page.keyboard.down('Shift');
            await page.keyboard.press('Tab');
            await page.keyboard.up('Shift');
          }
          const f = await focus();
          assert.ok(f.inDialog, `${key} ${i + 1}: the focus left the dialog (${f.id})`);
          seen.push(f.id);
        }
        return seen;
      };
      const stops = ['names-extract', 'names-all-extract', 'names-close', 'names-all', 'names-view'];
      assert.deepEqual(await round('Tab', 5), stops);
      assert.deepEqual(await round('Shift', 5), [...stops].reverse().slice(1).concat('names-view'));
      await shot(page, kind, 'liste');

      // A phone: the name has the row's width (size and time below it), and more rows are in view.
      const phone = async () => {
        await page.setViewport(kPhone);
        return page.evaluate(() => {
          const row = document.querySelector('#names-body .row.current');
          const view = document.getElementById('names-view');
          return { name: row.querySelector('.name').getBoundingClientRect().width / row.getBoundingClientRect().width,
            inView: view.clientHeight / row.getBoundingClientRect().height };
        });
      };
      const onPhone = await phone();
      assert.ok(onPhone.name > 0.8, `the name takes ${(onPhone.name * 100).toFixed(0)} % of the row`);
      assert.ok(onPhone.inView >= 6, `${onPhone.inView.toFixed(1)} rows in view`);
      await shot(page, kind, 'liste-telefon');
      // (Firefox's dark picture of a phone is taken with the content list's.)
      if (kind === 'chromium') await darkShot('liste-telefon-dunkel');
      await page.setViewport({ width: 800, height: 600 });
      await page.click('#names-close');
      assert.equal(await finished(page, 'the listing'), '0');

      // A container of nothing lists as an empty list that closes.
      await list(containers.empty, '#names-close', 'the empty content list');
      assert.deepEqual(await focus(), { id: 'names-view', inDialog: true, current: null, made: 0, extract: false });
      await page.click('#names-close');
      assert.equal(await finished(page, 'the empty listing'), '0');
    });

    test('a .kry becomes a strong container in the page that kry opens', async () => {
      await open(pathToFileURL(path.join(build, 'rerorezu.html')).href);
      await list(containers.kry, '#names-convert', 'the content list with its conversion');
      // A KRY container keeps no folders: each folder a file lies in has its row all the same, without
      // a time; the empty one has none.
      assertRows(await contentRows(page), ['Briefe', 'Unter', 'Unter/tief'], false, 'a KRY container');
      await shot(page, kind, 'inhalt-kry');
      await page.click('#names-convert');
      await step(page, '#name-dialog[open] #name-field', 'the new container\'s name');
      assert.equal(await page.$eval('#name-field', (e) => e.value), 'daten.kryx');
      // Only the stem is selected: what is typed keeps the ending.
      await page.keyboard.type('neu');
      assert.equal(await page.$eval('#name-field', (e) => e.value), 'neu.kryx');
      await page.click('#name-ok');
      await answerPassword(page, 'neu', true);
      const told = await box(page, 'the success box');
      assert.match(told.text, /^Der starke Rerorezu "neu.kryx" wurde erstellt\./);
      await closeBox(page);
      const made = await downloaded(downloads, 'neu.kryx');
      await step(page, '#names-dialog[open]', 'the content list again');
      await page.click('#names-close');
      assert.equal(await finished(page, 'the listing'), '0');
      const out = fs.mkdtempSync(path.join(work, `converted-${kind}-`));
      execFileSync(kry, ['unlock', made, '-C', out, '--password-stdin', '-q'], { input: 'neu\n' });
      assertSameTree(out, 'converted in the page');
      fs.rmSync(made);
      assertNoRequests();
    });

    test('files taken out go into a picked folder, asking before one there is replaced', async (t) => {
      if (kind === 'firefox') {
        t.skip('Firefox lets no page write into a folder');
        return;
      }
      await open(`http://127.0.0.1:${server.address().port}/`, true);
      for (const round of [1, 2]) {
        await pick(containers.strong);
        await page.click('#unlock');
        await step(page, '#destination-dialog[open] #destination-folder', 'the destination question with a folder');
        await page.click('#destination-folder');
        await answerPassword(page, kPassword);
        if (round === 2) {
          await step(page, '#overwrite-dialog[open] #overwrite-text', 'the overwrite question');
          assert.match(await text(page, '#overwrite-text'), /^Die Datei "Ziel\/.*" existiert schon\. Wollen Sie diese Datei überschreiben\?$/);
          await shot(page, kind, 'ueberschreiben');
          await page.click('#overwrite-all');
        }
        // A picked folder keeps no permission bits, which a strong container holds: the error list
        // says so once, and nothing else. The browser's private folder tells letter cases apart:
        // two names that differ only in case are two files there, also where both were there before.
        assert.deepEqual(await errorLines('the error list'),
          ['Das Dateisystem von (Ziel) nimmt keine Zugriffsrechte an: Die Dateien wurden ohne ihre gespeicherten ' +
           'Zugriffsrechte aus dem Rerorezu geholt.']);
        if (round === 1) await shot(page, kind, 'verzeichnis');
        await page.click('#errors-ok');
        assert.equal(await finished(page, 'the unlock'), '1');
      }
      const got = await page.evaluate(async () => {
        const out = {};
        const walk = async (dir, prefix) => {
          for await (const [name, handle] of dir.entries()) {
            if (handle.kind === 'directory') await walk(handle, prefix + name + '/');
            else {
              const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
              let text = '';
              for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
              out[prefix + name] = btoa(text);
            }
          }
        };
        await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('Ziel'), '');
        return out;
      });
      assert.deepEqual(Object.keys(got).sort(), Object.keys(files).sort());
      for (const [name, bytes] of Object.entries(files))
        assert.ok(Buffer.from(got[name], 'base64').equals(Buffer.from(bytes)), `the bytes of ${name}`);
      assertNoRequests();
    });

    // The key file picked beside the password field: the picker itself is a window of the system
    // that no driver reaches, so the file goes into the page's file input as the picker would put it.
    async function pickKeyFile(file, on = page) {
      await on.$eval('#password-key-file', (input) => { input.click = () => {}; });
      await on.click('#password-key');
      await (await on.$('#password-key-file')).uploadFile(file);
    }

    test('a container locked for recipients opens with a key file picked beside the password field, which the page does not keep, and its list says who opens it', async () => {
      await open(pathToFileURL(path.join(build, 'rerorezu.html')).href);
      const toKeyButton = async (on) => {
        await pick(containers.recipient, on);
        await on.click('#list');
        await step(on, '#password-dialog[open] #password-key', 'the key file button beside the password field');
      };
      await toKeyButton(page);
      assert.equal(await text(page, '#password-key'), 'Schlüsseldatei...');
      assert.deepEqual(await overflowing(page), [], 'the password dialog with its key file button');
      await shot(page, kind, 'passwort-schluesseldatei');
      await darkShot('passwort-schluesseldatei-dunkel', toKeyButton);
      await pickKeyFile(keys.ich);
      await step(page, '#names-dialog[open] #names-openers', 'the content list saying who opens the container');
      assert.equal(await text(page, '#names-openers'),
        'Öffnen läßt er sich mit einem Paßwort und mit dem Schlüssel eines Empfängers.');
      assert.equal(await page.$eval('#password-key-file', (input) => input.files.length), 0, 'the page keeps no key file');
      assert.deepEqual(await overflowing(page), [], 'the content list saying who opens the container');
      await shot(page, kind, 'inhalt-empfaenger');
      const closeList = async (what) => {
        await page.click('#names-close');
        await finished(page, what);
        await page.evaluate(() => { delete document.body.dataset.status; });
      };
      await closeList('the listing opened with a key file');

      // Another key: refused in its box; the password opens it all the same.
      await toKeyButton(page);
      await pickKeyFile(keys.fremd);
      assert.deepEqual(await box(page, 'the box of a key that does not open the container'),
        { caption: 'Fehler', text: 'Keiner der angegebenen Schlüssel öffnet diesen Rerorezu. Zugriff verweigert.' });
      await closeBox(page);
      await finished(page, 'the listing refused for another key');
      await page.evaluate(() => { delete document.body.dataset.status; });
      await list(containers.recipient, '#names-openers', 'the content list opened with the password');
      await closeList('the listing opened with the password');

      // A container of a password alone offers no key file, and its list says nothing of keys.
      await list(containers.strong, '#names-view', 'the content list of a password container');
      assert.equal(await page.$eval('#password-key', (b) => b.hidden), true, 'no key file for a password container');
      assert.equal(await page.$eval('#names-openers', (p) => p.hidden), true, 'nothing said of keys');
      await page.click('#names-close');
      await finished(page, 'the listing of a password container');
      assertNoRequests();
    });

    test('a file that is no container, a wrong password and a damaged container get their boxes', async () => {
      await open(pathToFileURL(path.join(build, 'rerorezu.html')).href);
      // The file is read before anything is asked: its box comes first, no destination question.
      const stranger = path.join(source, 'Grüße €.txt');
      await pick(stranger);
      await page.click('#unlock');
      assert.deepEqual(await box(page, 'the box of a file that is no container'),
        { caption: 'Fehler', text: 'Diese Datei ist keine Rerorezu-Datei.' });
      assert.equal(await page.evaluate(() => document.getElementById('destination-dialog').open), false);
      await closeBox(page);
      await finished(page, 'the unlock of a file that is no container');

      await pick(containers.strong);
      await page.click('#list');
      await answerPassword(page, 'falsch');
      const wrong = await box(page, 'the wrong-password box');
      assert.equal(wrong.text, kWrongPassword);
      await shot(page, kind, 'falsches-passwort');
      await closeBox(page);
      await finished(page, 'the listing');

      await unlockIntoDownloads(containers.damaged);
      const lines = await errorLines('the error list');
      assert.ok(lines.includes('Datei (kaputt.kry) konnte nicht vollständig gelesen werden.'), lines.join('\n'));
      await shot(page, kind, 'beschaedigt');
      await page.click('#errors-ok');
      assert.equal(await finished(page, 'the unlock'), '4');  // OperationStatus::Damaged
      const zip = path.join(downloads, 'kaputt.zip');
      if (fs.existsSync(zip)) fs.rmSync(zip);

      // A line about a file taken out names its place in the zip the others went into.
      await unlockIntoDownloads(containers.twins);
      assert.deepEqual(await errorLines('the error list of the twins'),
        ['Datei (doppelt.zip/Briefe/an Oma.txt) konnte nicht erstellt werden: Eine andere Datei aus dem Rerorezu hat ' +
         'schon diesen Namen.']);
      assert.equal(await text(page, '#errors-offered'), 'Heruntergeladen: „doppelt.zip“');
      await shot(page, kind, 'fehler-zip');
      await page.click('#errors-ok');
      assert.equal(await finished(page, 'the unlock of the twins'), '1');
      fs.rmSync(await downloaded(downloads, 'doppelt.zip'));
      assertNoRequests();
    });

    // The files of the folder into the page's folder input, each with the path the browser's folder
    // picker gives it. Chromium's driver picks the folder itself; Firefox's sets files only, no
    // folder, so the test sets the folder's files (the real files on disk) one by one through an
    // input of its own and gives each its path within the folder, as the picker would.
    async function pickFolder(folder) {
      if (kind === 'chromium') {
        await (await page.$('#folder')).uploadFile(folder);
      } else {
        const relative = Object.keys(files).sort();
        await page.evaluate(() => {
          const extra = document.createElement('input');
          extra.type = 'file';
          extra.multiple = true;
          extra.id = 'test-files';
          extra.hidden = true;
          document.body.appendChild(extra);
        });
        await (await page.$('#test-files')).uploadFile(...relative.map((name) => path.join(folder, name)));
        await page.evaluate((root, paths) => {
          const extra = document.getElementById('test-files');
          const picked = new DataTransfer();
          [...extra.files].forEach((file, i) => {
            Object.defineProperty(file, 'webkitRelativePath', { value: `${root}/${paths[i]}` });
            picked.items.add(file);
          });
          extra.remove();
          const input = document.getElementById('folder');
          input.files = picked.files;
          input.dispatchEvent(new Event('change', { bubbles: true }));
        }, path.basename(folder), relative);
      }
      await page.waitForFunction((name) => document.getElementById('folder-chosen').textContent === name,
        { timeout: 10_000 }, path.basename(folder)).catch(() => { throw new Error('the picked folder did not come within 10 s'); });
    }

    // The bytes of a file of the page's private storage.
    async function privateFile(name) {
      const base64 = await page.evaluate(async (name) => {
        const file = await (await (await navigator.storage.getDirectory()).getFileHandle(name)).getFile();
        const bytes = new Uint8Array(await file.arrayBuffer());
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
      }, name);
      return Buffer.from(base64, 'base64');
    }

    // Chromium saves the container into the file the user picks for it (here one of the page's
    // private storage), as it is made; Firefox offers it as a download.
    test('a folder locked in the page comes out as a strong container that kry opens (the site over http)', async () => {
      const saves = kind === 'chromium';
      await open(`http://127.0.0.1:${server.address().port}/`, saves);
      await pickFolder(source);
      // Picked through the file input, its empty folder does not come with it, and the page says so.
      assert.ok(await page.$eval('#folder-note', (e) => !e.hidden && e.getClientRects().length > 0), 'the note on empty folders');
      await shot(page, kind, 'verzeichnis-gewaehlt');
      if (saves) {
        // A lock given up at the password leaves no file where the picker made one.
        await page.click('#lock-go');
        await box(page, 'the confirmation');
        await closeBox(page, '#box-yes');
        await step(page, '#name-dialog[open] #name-ok', 'the container name');
        await page.click('#name-ok');
        await step(page, '#password-dialog[open] #password-cancel', 'the password dialog');
        await page.click('#password-cancel');
        await finished(page, 'the lock given up');
        assert.ok(!(await page.evaluate(async () => {
          for await (const name of (await navigator.storage.getDirectory()).keys()) if (name === 'Daten.kryx') return true;
          return false;
        })), 'the empty file is still there');
        await page.evaluate(() => { delete document.body.dataset.status; });
      }
      await page.click('#lock-go');
      const confirm = await box(page, 'the confirmation');
      assert.match(confirm.text, /"Daten"/);
      await closeBox(page, '#box-yes');
      await step(page, '#name-dialog[open] #name-field', 'the container name');
      assert.equal(await page.$eval('#name-field', (e) => e.value), 'Daten.kryx');
      await shot(page, kind, 'name');
      await page.click('#name-ok');
      await answerPassword(page, kPassword, true);
      assert.equal((await box(page, 'the success box')).text, kLockSuccess);
      await shot(page, kind, 'verschluesselt');
      await closeBox(page);
      assert.equal(await finished(page, 'the lock'), '0');
      let made;
      if (saves) {
        made = path.join(work, `saved-${kind}.kryx`);
        fs.writeFileSync(made, await privateFile('Daten.kryx'));
        assert.ok(!fs.existsSync(path.join(downloads, 'Daten.kryx')), 'a download beside the saved container');
      } else {
        made = await downloaded(downloads, 'Daten.kryx');
      }
      const out = fs.mkdtempSync(path.join(work, `kry-${kind}-`));
      execFileSync(kry, ['unlock', made, '-C', out, '--password-stdin', '-q'], { input: kPassword + '\n' });
      assertSameTree(out, 'locked in the page');
      fs.rmSync(made);
      assertNoRequests();
    });

    // Chromium's picker gives the page a handle with which it may write the picked file (here one of
    // the page's private storage: headless Chromium closes the tab where it would ask the user
    // whether the page may write a file on disk).
    test('a strong container picked through the browser\'s picker takes a new password, and then opens with it only', async (t) => {
      if (kind === 'firefox') {
        t.skip('Firefox gives a page no file it may write');
        return;
      }
      const kNew = 'Neu ß 2';
      await open(`http://127.0.0.1:${server.address().port}/`, true);
      await page.evaluate(async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const handle = await (await navigator.storage.getDirectory()).getFileHandle('gewählt.kryx', { create: true });
        const writable = await handle.createWritable();
        await writable.write(bytes);
        await writable.close();
      }, fs.readFileSync(containers.strong).toString('base64'));
      await page.click('#container');
      await page.waitForFunction(() => document.getElementById('container-chosen').textContent === 'gewählt.kryx',
        { timeout: 5000 }).catch(() => { throw new Error('the container from the picker did not come within 5 s'); });
      await page.click('#list');
      await answerPassword(page, kPassword);
      await step(page, '#names-dialog[open] #names-password', 'the content list with its password change');
      assert.ok(await page.$eval('#names-password-note', (e) => !e.hidden && e.getClientRects().length > 0), 'the note on the change');
      await shot(page, kind, 'passwort-liste');
      await darkShot('passwort-liste-dunkel');
      await page.click('#names-password');
      await step(page, '#password-dialog[open] #password-2', 'the new password, twice');
      assert.equal(await text(page, '#password-title'), 'Paßwort festlegen');
      await shot(page, kind, 'passwort-neu');
      await darkShot('passwort-neu-dunkel');
      await page.type('#password-1', kNew);
      await page.type('#password-2', kNew);
      await page.click('#password-ok');
      assert.deepEqual(await box(page, 'the box of the change'),
        { caption: 'Erfolgsmeldung', text: 'Das Paßwort des Rerorezues wurde geändert. Das alte Paßwort öffnet ihn nicht mehr.' });
      await shot(page, kind, 'passwort-geaendert');
      await closeBox(page);

      // The list takes out what the container holds as it is now, without asking again.
      await step(page, '#names-dialog[open] #names-all-extract', 'the content list again');
      await takeOutOfList('#names-all-extract');
      await page.click('#names-close');
      assert.equal(await finished(page, 'the listing'), '0');
      const zip = await downloaded(downloads, 'gewählt.zip');
      const out = fs.mkdtempSync(path.join(work, `changed-page-${kind}-`));
      execFileSync('unzip', ['-q', zip, '-d', out]);
      assertSameTree(out, 'taken out after the change');
      fs.rmSync(zip);

      // The file itself: the new password opens it, the old one no longer.
      const changed = path.join(work, `changed-${kind}.kryx`);
      fs.writeFileSync(changed, await privateFile('gewählt.kryx'));
      assert.equal(fs.statSync(changed).size, fs.statSync(containers.strong).size, 'the length of the container');
      const unlocked = fs.mkdtempSync(path.join(work, `changed-kry-${kind}-`));
      execFileSync(kry, ['unlock', changed, '-C', unlocked, '--password-stdin', '-q'], { input: kNew + '\n' });
      assertSameTree(unlocked, 'the changed container with its new password');
      const old = fs.mkdtempSync(path.join(work, `changed-old-${kind}-`));
      assert.throws(() => execFileSync(kry, ['unlock', changed, '-C', old, '--password-stdin', '-q'],
        { input: kPassword + '\n', stdio: 'pipe' }), 'the old password opens the changed container');
      assert.deepEqual(fs.readdirSync(old), [], 'files taken out with the old password');
      fs.rmSync(changed);
      assertNoRequests();
    });

    test('the page works in no other page\'s frame, and a saved copy of the site points at the single page', async () => {
      const site = `http://127.0.0.1:${server.address().port}/`;
      const headers = (await fetch(site)).headers;
      assert.match(headers.get('content-security-policy'), /frame-ancestors 'none'/);
      assert.equal(headers.get('x-frame-options'), 'DENY');
      // The single page says it itself, where no header comes with it (from disk).
      const frame = path.join(work, 'rahmen.html');
      fs.writeFileSync(frame, `<!DOCTYPE html><iframe src="${pathToFileURL(path.join(build, 'rerorezu.html')).href}" width="700" height="500"></iframe>`);
      await open(site);
      await page.goto(pathToFileURL(frame).href);
      const framed = page.frames().find((f) => f !== page.mainFrame());
      await step(framed, 'body[data-note="framed-note"] #framed-note', 'the note in a frame');
      assert.ok(await framed.$eval('#container', (e) => e.disabled), 'nothing to pick in a frame');
      await shot(page, kind, 'im-rahmen');

      // The browser saves a page as it stands: its link then holds the site's address.
      await page.goto(site);
      await step(page, 'body[data-ready="1"]', 'the page');
      assert.equal(await page.$eval('#single-link', (a) => a.href), `${site}rerorezu.html`);
      const saved = path.join(work, `gespeichert-${kind}`);
      fs.mkdirSync(saved);
      fs.writeFileSync(path.join(saved, 'index.html'), await page.content());
      for (const part of ['page.js', 'page.css']) fs.copyFileSync(path.join(build, 'site', part), path.join(saved, part));
      await page.goto(pathToFileURL(path.join(saved, 'index.html')).href);
      await step(page, 'body[data-note="saved-note"] #saved-note', 'the note of a saved copy');
      await shot(page, kind, 'gespeichert');
      await page.click('#single-link');
      await step(page, 'body[data-ready="1"]', 'the single page from the site');
      assert.equal(page.url(), `${site}rerorezu.html`);
    });
  });
}

// The English forms of one context's texts, German text to English, as the build makes them from
// a translation file: a German text without one is shown in German.
function englishForms(context, ts) {
  const out = path.join(work, `${context}.json`);
  execFileSync('node', [path.join(build, 'cmake', 'translations', 'rz_ts_table.js'), 'json', out, context,
    fileURLToPath(new URL(`../../translations/${ts}`, import.meta.url))]);
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

// What a page shows that does not fit: an element of the page or of its open dialog (of the content
// list's rows the sizes and times: a long name is shortened on purpose) whose text is wider than
// its box, or which reaches beyond the window's sides.
async function overflowing(page) {
  return page.evaluate(() => {
    const out = [];
    for (const e of document.querySelectorAll('h1, h2, p, label, button, li, .drop, .list-head > span, .row .size, .row .time, dialog[open]')) {
      if (!e.getClientRects().length || (e.closest('dialog') && !e.closest('dialog').open)) continue;
      const r = e.getBoundingClientRect();
      if (e.scrollWidth > e.clientWidth + 1 || r.left < -0.5 || r.right > window.innerWidth + 0.5)
        out.push(`${e.id || e.tagName.toLowerCase()} "${e.textContent.trim().slice(0, 40)}"`);
    }
    return out;
  });
}

// The page in a browser whose first language is English: the page's own texts in English, none of
// them left in German, the document's language "en", the operations' texts as their English forms
// give them; each state taken at a desk's and at a phone's width, where nothing may stick out.
for (const kind of ['chromium', 'firefox']) {
  describe(`${kind} in English`, () => {
    let browser;
    let page;
    let downloads;
    let web;
    let operations;

    before(async () => {
      downloads = fs.mkdtempSync(path.join(work, `downloads-en-${kind}-`));
      browser = await launch(kind, downloads, { language: 'en-US' });
      web = JSON.parse(fs.readFileSync(path.join(build, 'cmake', 'translations', 'web_en.json'), 'utf8'));
      operations = englishForms('operations', 'operations_en.ts');
    });
    after(async () => {
      if (browser) await browser.close();
    });

    const operationsText = (german) => operations[german] ?? german;

    async function pick(file) {
      await (await page.$('#container')).uploadFile(file);
      await page.waitForFunction((name) => document.getElementById('container-chosen').textContent === name,
        { timeout: 5000 }, path.basename(file)).catch(() => { throw new Error(`the picked ${path.basename(file)} did not come within 5 s`); });
    }

    // Each state comes from the one before: show brings it, texts are the page's own (selector:
    // English), fromOperations the operations' (selector: German, shown as its English form).
    const states = [
      {
        name: 'start',
        show: async () => {},
        texts: {
          '#intro': 'Locks and unlocks here in the browser. No file and no password leaves this computer.',
          '#open-title': 'Unlock', '#container-label': 'Container (*.kry, *.kryx):', '#drop-container': 'Drag a container here',
          '#unlock': 'Unlock...', '#list': 'Show contents...', '#verify': 'Verify...',
          '#lock-title': 'Lock', '#folder-label': 'Folder:', '#drop-folder': 'Drag a folder here', '#lock-go': 'Lock...',
        },
      },
      {
        name: 'password',
        show: async () => {
          await pick(containers.strong);
          await page.click('#list');
          await step(page, '#password-dialog[open] #password-1', 'the password dialog');
        },
        texts: { '#password-title': 'Authorization', '#password-1-label': 'Enter password:', '#password-ok': 'OK', '#password-cancel': 'Cancel' },
      },
      {
        name: 'box',
        show: async () => {
          await page.type('#password-1', 'falsch');
          await page.click('#password-ok');
          await step(page, '#box[open] #box-text', 'the wrong-password box');
        },
        texts: { '#box-ok': 'OK' },
        fromOperations: { '#box-caption': 'Fehler', '#box-text': kWrongPassword },
      },
      {
        name: 'content-list',
        show: async () => {
          await closeBox(page);
          await finished(page, 'the listing with a wrong password');
          await page.evaluate(() => { delete document.body.dataset.status; });
          await page.click('#list');
          await answerPassword(page, kPassword);
          await step(page, '#names-dialog[open] #names-body .row', 'the content list');
        },
        texts: {
          '#names-title': 'Contents of the container', '#names-head-name': 'Name', '#names-head-size': 'Size',
          '#names-head-time': 'Modified', '#names-keys': 'The arrow keys choose a row, the Space key ticks it.',
          '#names-extract': 'Unlock selection...', '#names-all-extract': 'Unlock all...', '#names-close': 'Close',
        },
        // Sizes and times the English way.
        check: async () => {
          const big = (await contentRows(page)).find((r) => r.name === 'Unter/tief/gross.bin');
          assert.equal(big.size, files['Unter/tief/gross.bin'].length.toLocaleString('en-US'), 'a size');
          const when = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'medium' }).format(mtime);
          assert.equal(big.time.replace(/\s/g, ' '), when.replace(/\s/g, ' '), 'a time');
          assert.equal(await page.$eval('#names-all', (e) => e.getAttribute('aria-label')), 'Select all');
        },
      },
      {
        name: 'key-file',
        show: async () => {
          await page.click('#names-close');
          await finished(page, 'the listing');
          await page.evaluate(() => { delete document.body.dataset.status; });
          await pick(containers.recipient);
          await page.click('#list');
          await step(page, '#password-dialog[open] #password-key', 'the key file button');
        },
        texts: { '#password-1-label': 'Enter password:', '#password-key': 'Key file...' },
      },
      {
        name: 'recipients-list',
        show: async () => {
          // As the picker would put the file into the page's file input (see the German tests).
          await page.$eval('#password-key-file', (input) => { input.click = () => {}; });
          await page.click('#password-key');
          await (await page.$('#password-key-file')).uploadFile(keys.ich);
          await step(page, '#names-dialog[open] #names-openers', 'the content list saying who opens the container');
        },
        texts: { '#names-openers': 'It opens with one password and with the key of one recipient.' },
      },
      {
        name: 'destination',
        show: async () => {
          await page.click('#names-close');
          await finished(page, 'the listing');
          await page.evaluate(() => { delete document.body.dataset.status; });
          await pick(containers.twins);
          await page.click('#unlock');
          await step(page, '#destination-dialog[open] #destination-download', 'the destination question');
        },
        texts: {
          '#destination-title': 'Unlock files...', '#destination-text': 'Where should the files go?',
          '#destination-download': 'Download', '#destination-cancel': 'Cancel',
        },
      },
      {
        name: 'error-list',
        show: async () => {
          await page.click('#destination-download');
          await answerPassword(page, kPassword);
          await step(page, '#errors-dialog[open] #errors-list li', 'the error list');
        },
        texts: { '#errors-title': 'The following errors occurred...', '#errors-offered': 'Downloaded: “doppelt.zip”', '#errors-ok': 'OK' },
      },
    ];

    test('the page, its dialogs and the operations\' boxes speak English, and every state fits a desk and a phone', async () => {
      page = await browser.newPage();
      await page.goto(pathToFileURL(path.join(build, 'rerorezu.html')).href);
      await step(page, 'body[data-ready="1"]', 'the page');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      // German texts of the page that no English form holds (a name such as "Rerorezu" stays); one with
      // %n stands for any text there.
      const german = Object.keys(web).filter((de) => !Object.values(web).some((en) => en.includes(de)))
        .map((de) => new RegExp(`(^|[^\\p{L}])${de.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/%[1-9]/g, '.*?')}($|[^\\p{L}])`, 'u'));
      assert.ok(german.length > 40, `${german.length} German texts to look for`);
      for (const state of states) {
        await state.show();
        for (const [selector, english] of Object.entries(state.texts))
          assert.equal(await text(page, selector), english, `${state.name}: ${selector}`);
        for (const [selector, de] of Object.entries(state.fromOperations || {}))
          assert.equal(await text(page, selector), operationsText(de), `${state.name}: ${selector}`);
        if (state.check) await state.check();
        const shown = await page.evaluate(() => [document.body.innerText,
          ...[...document.querySelectorAll('[title], [aria-label]')].map((e) => e.title || e.getAttribute('aria-label'))].join('\n'));
        const left = german.filter((re) => re.test(shown));
        assert.deepEqual(left.map(String), [], `${state.name}: German texts left`);
        for (const [size, viewport] of [['', { width: 800, height: 600 }], ['-telefon', kPhone]]) {
          await page.setViewport(viewport);
          assert.deepEqual(await overflowing(page), [], `${state.name}${size}: what does not fit`);
          await shot(page, kind, `en-${state.name}${size}`);
        }
        await page.setViewport({ width: 800, height: 600 });
      }
      await page.click('#errors-ok');
      assert.equal(await finished(page, 'the unlock of the twins'), '1');
      fs.rmSync(await downloaded(downloads, 'doppelt.zip'));
    });
  });
}
