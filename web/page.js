// The page: picks and drops, the dialogs the operations ask through, progress, downloads. The
// operations themselves run in the worker (worker.js); every text they show comes from there.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const kRun = { list: 0, unlock: 1, verify: 2, lock: 3 };
  const kResult = { ok: 1, cancel: 2, none: 3, all: 5, yes: 6, no: 7 };
  const kFlagsQuestion = 68;

  let worker = null;
  let busy = false;
  let container = null;  // the picked container: a File
  let folder = null;     // the picked folder: { name, files: [{ path, file }] }
  let names = [];
  let errors = [];
  const urls = [];

  function startWorker() {
    const source = document.getElementById('rz-worker-source');
    if (source) {
      const url = URL.createObjectURL(new Blob([source.textContent], { type: 'text/javascript' }));
      worker = new Worker(url);
    } else {
      worker = new Worker('worker.js');
    }
    worker.onmessage = (event) => handle(event.data);
  }

  function reply(value, transfer) {
    worker.postMessage({ t: 'answer', value }, transfer || []);
  }

  function setBusy(on) {
    busy = on;
    document.body.classList.toggle('busy', on);
    for (const b of document.querySelectorAll('main button, main input')) b.disabled = on;
    updateButtons();
  }

  function updateButtons() {
    for (const i of document.querySelectorAll('main input')) i.disabled = busy;
    for (const id of ['unlock', 'list', 'verify']) $(id).disabled = busy || !container;
    $('lock-go').disabled = busy || !folder;
  }

  // A dialog that answers with the value of the button pressed; Escape answers cancel.
  function modal(dialog, onOpen) {
    return new Promise((resolve) => {
      const buttons = dialog.querySelectorAll('button[data-value]');
      const done = (value) => {
        for (const b of buttons) b.onclick = null;
        dialog.oncancel = null;
        dialog.close();
        resolve(value);
      };
      for (const b of buttons) b.onclick = (e) => {
        e.preventDefault();
        const value = b.dataset.value;
        done(value);
      };
      dialog.oncancel = (e) => {
        e.preventDefault();
        done('cancel');
      };
      dialog.showModal();
      if (onOpen) onOpen();
    });
  }

  async function box(m) {
    const d = $('box');
    $('box-caption').textContent = m.caption;
    $('box-text').textContent = m.text;
    d.classList.toggle('error', m.flags === 16);
    d.classList.toggle('question', m.flags === kFlagsQuestion);
    $('box-yes').hidden = $('box-no').hidden = m.flags !== kFlagsQuestion;
    $('box-ok').hidden = m.flags === kFlagsQuestion;
    const v = await modal(d, () => (m.flags === kFlagsQuestion ? $('box-yes') : $('box-ok')).focus());
    if (m.flags === kFlagsQuestion) return v === 'yes' ? kResult.yes : kResult.no;
    return kResult.ok;
  }

  // The name of a new container; where the browser lets a page write a file the user picks, also
  // that file, so that the container is written there as it is made instead of waiting in the
  // browser for its download.
  async function containerName(m) {
    const field = $('name-field');
    field.value = m.name;
    for (;;) {
      const v = await modal($('name-dialog'), () => field.select());
      if (v === 'cancel') return null;
      const name = field.value.trim();
      if (typeof window.showSaveFilePicker !== 'function') return name;
      try {
        const handle = await window.showSaveFilePicker({
          suggestedName: name,
          types: [{ description: 'Rerorezu', accept: { 'application/octet-stream': ['.kryx'] } }],
        });
        return { name: handle.name, handle };
      } catch (e) {
        // The picker closed without a file: the name is asked again. One the page may not show
        // goes by: the container becomes a download.
        if (!e || e.name !== 'AbortError') return name;
      }
    }
  }

  async function password(m) {
    const d = $('password-dialog');
    const first = $('password-1');
    const second = $('password-2');
    first.value = second.value = '';
    $('password-title').textContent = m.twice ? 'Paßwort festlegen' : 'Zugriffsberechtigung';
    $('password-2-row').hidden = !m.twice;
    first.autocomplete = m.twice ? 'new-password' : 'current-password';
    $('password-hint').textContent = '';
    for (;;) {
      const v = await modal(d, () => first.focus());
      if (v === 'cancel') {
        first.value = second.value = '';
        return null;
      }
      if (m.twice && first.value === '') {
        $('password-hint').textContent = 'Sie müssen ein Paßwort eingeben.';
        continue;
      }
      if (m.twice && first.value !== second.value) {
        $('password-hint').textContent = 'Die Paßwörter müssen übereinstimmen.';
        second.value = '';
        continue;
      }
      // Into bytes that go to the worker and are wiped there; the fields are emptied at once.
      const bytes = new TextEncoder().encode(first.value);
      first.value = second.value = '';
      return bytes;
    }
  }

  async function destination(m) {
    const d = $('destination-dialog');
    const canPick = typeof window.showDirectoryPicker === 'function';
    $('destination-folder').hidden = !canPick;
    for (;;) {
      const v = await modal(d, () => (canPick ? $('destination-folder') : $('destination-download')).focus());
      if (v === 'cancel') return null;
      if (v === 'download') return { kind: 'D', name: 'Downloads' };
      try {
        const handle = await window.showDirectoryPicker({ mode: 'readwrite' });
        return { kind: 'F', name: handle.name, handle };
      } catch (e) {
        // The picker closed without a folder: ask again.
      }
    }
  }

  async function overwrite(m) {
    $('overwrite-text').textContent = m.text;
    const v = await modal($('overwrite-dialog'), () => $('overwrite-yes').focus());
    return { yes: kResult.yes, no: kResult.no, all: kResult.all, none: kResult.none }[v] ?? kResult.cancel;
  }

  async function showErrors() {
    const list = $('errors-list');
    list.textContent = '';
    for (const line of errors) {
      const li = document.createElement('li');
      li.textContent = line;
      list.appendChild(li);
    }
    await modal($('errors-dialog'), () => $('errors-ok').focus());
    return 0;
  }

  // Made once: toLocaleString makes a formatter for every call, which took most of the time a long
  // list was built in.
  const sizes = new Intl.NumberFormat('de-DE');
  const times = new Intl.DateTimeFormat('de-DE', { dateStyle: 'medium', timeStyle: 'medium' });
  function size(n) {
    return sizes.format(n);
  }
  function time(filetime) {
    const ms = filetime / 1e4 - 11644473600000;
    return times.format(new Date(ms));
  }

  async function namesShow(m) {
    const body = $('names-body');
    if (body.childElementCount !== names.length) {
      body.textContent = '';
      const rows = document.createDocumentFragment();
      // As the desktop program's list: a folder with its mark and a trailing separator, before what
      // it holds, without a size; its time where the container keeps the folder.
      names.forEach(([name, folder, length, lastWrite], i) => {
        const tr = document.createElement('tr');
        if (folder) tr.className = 'folder';
        const shown = name.replaceAll('\\', '/');
        const pick = document.createElement('input');
        pick.type = 'checkbox';
        pick.dataset.index = i;
        pick.setAttribute('aria-label', shown);
        const mark = document.createElement('span');
        mark.className = folder ? 'mark folder-mark' : 'mark file-mark';
        mark.setAttribute('aria-hidden', 'true');
        const cells = [[pick], [mark, shown], [folder ? '' : size(length)], [lastWrite >= 0 ? time(lastWrite) : '']];
        for (const parts of cells) {
          const td = document.createElement('td');
          td.append(...parts);
          tr.appendChild(td);
        }
        rows.appendChild(tr);
      });
      body.appendChild(rows);
    }
    $('names-convert').hidden = !m.canConvert;
    const picks = () => [...body.querySelectorAll('input:checked')].map((c) => Number(c.dataset.index));
    const d = $('names-dialog');
    for (;;) {
      const v = await modal(d);
      if (v === 'extract') {
        const chosen = picks();
        if (!chosen.length) continue;
        return { action: 1, chosen };
      }
      if (v === 'all') return { action: 1, chosen: names.map((_, i) => i) };
      if (v === 'convert') return { action: 2 };
      return { action: 0 };
    }
  }

  function download(name, blob) {
    const a = document.createElement('a');
    const url = URL.createObjectURL(blob);
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    // The browser takes the file from the address in its own time; it is let go with the next run.
    urls.push(url);
  }

  function progress(position) {
    const d = $('progress-dialog');
    if (position === -1) {
      $('progress-bar').value = 0;
      if (!d.open) d.showModal();
    } else if (position === -2) {
      if (d.open) d.close();
    } else {
      $('progress-bar').value = position;
    }
  }

  async function handle(m) {
    switch (m.t) {
      case 'box': reply(await box(m)); break;
      case 'containerName': reply(await containerName(m)); break;
      case 'password': {
        const bytes = await password(m);
        reply(bytes, bytes ? [bytes.buffer] : []);
        break;
      }
      case 'destination': reply(await destination(m)); break;
      case 'overwrite': reply(await overwrite(m)); break;
      case 'notice': {
        const d = $('notice');
        if (m.shown && !d.open) d.showModal();
        if (!m.shown && d.open) d.close();
        break;
      }
      case 'progress': progress(m.position); break;
      case 'errorsClear': errors = []; break;
      case 'error': errors.push(m.line); break;
      case 'errorsShow': reply(await showErrors()); break;
      case 'namesClear': names = []; $('names-body').textContent = ''; break;
      case 'names': names.push(...m.names); break;
      case 'namesShow': reply(await namesShow(m)); break;
      case 'download': download(m.name, m.blob); break;
      case 'done':
      case 'crashed':
        for (const d of document.querySelectorAll('dialog[open]')) d.close();
        if (m.t === 'crashed') {
          worker.terminate();
          startWorker();
          // The operation broke off (no memory left, say); a new worker takes the next one.
          await box({ caption: 'Zoz Ozodevev 2.0', text: 'Der Vorgang wurde unerwartet abgebrochen: ' + m.what, flags: 16 });
        }
        document.body.dataset.status = m.t === 'done' ? String(m.status) : 'crashed';
        setBusy(false);
        break;
    }
  }

  function run(kind, path, inputs, zipName) {
    if (busy) return;
    while (urls.length) URL.revokeObjectURL(urls.pop());
    delete document.body.dataset.status;
    setBusy(true);
    worker.postMessage({ t: 'run', run: kind, path, inputs, zipName });
  }

  function baseName(name) {
    return name.replace(/\.kryx?$/i, '') || 'Rerorezu';
  }

  function pickContainer(file) {
    if (!file || busy) return;
    container = file;
    $('container-chosen').textContent = file.name;
    updateButtons();
  }

  function pickFolder(name, files) {
    if (busy) return;
    folder = { name, files };
    $('folder-chosen').textContent = name;
    updateButtons();
  }

  function runOnContainer(kind) {
    if (!container) return;
    run(kind, container.name, [{ path: container.name, file: container }], baseName(container.name) + '.zip');
  }

  // A dropped folder, walked through the browser's entries.
  async function filesOf(entry, path, out) {
    if (entry.isFile) {
      out.push({ path: path + entry.name, file: await new Promise((ok, fail) => entry.file(ok, fail)) });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
      if (!batch.length) break;
      for (const child of batch) await filesOf(child, path + entry.name + '/', out);
    }
  }

  function dropZone(zone, onDrop) {
    zone.addEventListener('dragover', (e) => {
      e.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (e) => {
      e.preventDefault();
      zone.classList.remove('over');
      onDrop(e.dataTransfer);
    });
  }

  function init() {
    startWorker();
    $('container').addEventListener('change', (e) => pickContainer(e.target.files[0]));
    $('folder').addEventListener('change', (e) => {
      const files = [...e.target.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
      if (!files.length) return;
      pickFolder(files[0].path.split('/')[0], files);
    });
    $('unlock').onclick = () => runOnContainer(kRun.unlock);
    $('list').onclick = () => runOnContainer(kRun.list);
    $('verify').onclick = () => runOnContainer(kRun.verify);
    $('lock-go').onclick = () => folder && run(kRun.lock, folder.name, folder.files, '');
    $('names-all').onchange = (e) => {
      for (const c of $('names-body').querySelectorAll('input')) c.checked = e.target.checked;
    };
    dropZone($('drop-container'), (data) => pickContainer(data.files[0]));
    dropZone($('drop-folder'), async (data) => {
      const item = data.items && data.items[0];
      const entry = item && item.webkitGetAsEntry && item.webkitGetAsEntry();
      if (!entry || !entry.isDirectory) return;
      const files = [];
      await filesOf(entry, '', files);
      pickFolder(entry.name, files);
    });
    // Nothing is dropped anywhere else: the browser would open the file in place of the page.
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => e.preventDefault());
    updateButtons();
    document.body.dataset.ready = '1';
  }

  init();
})();
