// The page: picks and drops, the dialogs the operations ask through, progress, downloads. The
// operations themselves run in the worker (worker.js); every text they show comes from there, in
// the page's language. The page's own texts are in page-texts.js (rzTexts), which comes before
// this.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const kRun = { list: 0, unlock: 1, verify: 2, lock: 3 };
  const kResult = { ok: 1, cancel: 2, none: 3, all: 5, yes: 6, no: 7 };
  const kFlagsQuestion = 68;

  let worker = null;
  let busy = false;
  let container = null;  // the picked container: a File
  let containerHandle = null;  // its handle, where the browser's file picker gave one that can write it
  let folder = null;     // the picked folder: { name, files: [{ path, file }] }
  let names = [];
  let errors = [];
  const urls = [];
  let zipName = '';      // the name several files taken out go under, this run
  let offered = [];      // the downloads offered since the last box

  // A note above the page's work, which then does not start: in a frame of another page (which
  // could lay its own things over the dialogs), or a copy of the site saved from the browser, which
  // has the page but not its worker.
  function pageNote(which) {
    $('page-note').hidden = false;
    $(which).hidden = false;
    for (const e of document.querySelectorAll('main button, main input')) e.disabled = true;
    document.body.dataset.note = which;
  }

  function startWorker() {
    const source = document.getElementById('rz-worker-source');
    try {
      if (source) {
        const url = URL.createObjectURL(new Blob([source.textContent], { type: 'text/javascript' }));
        worker = new Worker(url);
      } else {
        worker = new Worker('worker.js');
      }
    } catch (e) {
      pageNote('saved-note');
      return false;
    }
    worker.onmessage = (event) => handle(event.data);
    // The worker's script missing (a saved copy of the site) is known only once it loads.
    worker.onerror = () => {
      if (!busy) pageNote('saved-note');
    };
    return true;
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
    const off = busy || document.body.dataset.note !== undefined;
    for (const i of document.querySelectorAll('main input')) i.disabled = off;
    for (const id of ['unlock', 'list', 'verify']) $(id).disabled = off || !container;
    $('lock-go').disabled = off || !folder;
  }

  // What the Tab key stops at in a dialog, in order.
  function tabStops(dialog) {
    return [...dialog.querySelectorAll('button, input, [tabindex]')]
      .filter((e) => e.tabIndex >= 0 && !e.disabled && e.getClientRects().length > 0);
  }

  // Tab and Shift+Tab go round within the dialog: a modal dialog would let the focus out into the
  // browser's own bar, behind which the page waits for an answer.
  function keepFocus(dialog, e) {
    if (e.key !== 'Tab') return;
    const stops = tabStops(dialog);
    if (!stops.length) return;
    const at = stops.indexOf(document.activeElement);
    if (e.shiftKey && at <= 0) stops[stops.length - 1].focus();
    else if (!e.shiftKey && (at < 0 || at === stops.length - 1)) stops[0].focus();
    else return;
    e.preventDefault();
  }

  // A dialog that answers with the value of the button pressed; Escape answers cancel.
  function modal(dialog, onOpen) {
    return new Promise((resolve) => {
      const buttons = dialog.querySelectorAll('button[data-value]');
      const done = (value) => {
        for (const b of buttons) b.onclick = null;
        dialog.oncancel = null;
        dialog.onkeydown = null;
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
      dialog.onkeydown = (e) => keepFocus(dialog, e);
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
    showOffered($('box-offered'));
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
      // Only the name before ".kryx" is selected: typing keeps the ending.
      const v = await modal($('name-dialog'), () => {
        field.focus();
        const stem = field.value.replace(/\.kryx$/i, '').length;
        field.setSelectionRange(0, stem);
      });
      if (v === 'cancel') return null;
      const name = field.value.trim();
      if (typeof window.showSaveFilePicker !== 'function') return name;
      try {
        const handle = await window.showSaveFilePicker({
          suggestedName: name,
          types: [{ description: rzTexts.fileType, accept: { 'application/octet-stream': ['.kryx'] } }],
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
    $('password-title').textContent = m.twice ? rzTexts.passwordNew : rzTexts.passwordAsked;
    $('password-2-row').hidden = !m.twice;
    first.autocomplete = m.twice ? 'new-password' : 'current-password';
    $('password-hint').textContent = '';
    // A container that recipients' keys open: a key file instead of the password.
    $('password-key').hidden = !m.keyFile;
    for (;;) {
      const v = await modal(d, () => first.focus());
      if (v === 'cancel') {
        first.value = second.value = '';
        return null;
      }
      if (v === 'key') {
        const file = await pickKeyFile();
        if (!file) continue;
        first.value = '';
        return { keyFile: file };
      }
      if (m.twice && first.value === '') {
        $('password-hint').textContent = rzTexts.passwordEmpty;
        continue;
      }
      if (m.twice && first.value !== second.value) {
        $('password-hint').textContent = rzTexts.passwordsDiffer;
        second.value = '';
        continue;
      }
      // Into bytes that go to the worker and are wiped there; the fields are emptied at once.
      const bytes = new TextEncoder().encode(first.value);
      first.value = second.value = '';
      return bytes;
    }
  }

  // The key file the user picks, handed to the worker, which reads it; the page keeps nothing of
  // it (the input is emptied at once). Null where none was picked.
  function pickKeyFile() {
    const input = $('password-key-file');
    return new Promise((resolve) => {
      input.value = '';
      input.onchange = () => {
        const file = input.files && input.files.length ? input.files[0] : null;
        input.onchange = input.oncancel = null;
        input.value = '';
        resolve(file);
      };
      input.oncancel = () => {
        input.onchange = input.oncancel = null;
        resolve(null);
      };
      input.click();
    });
  }

  async function destination(m) {
    const d = $('destination-dialog');
    const canPick = typeof window.showDirectoryPicker === 'function';
    $('destination-folder').hidden = !canPick;
    for (;;) {
      const v = await modal(d, () => (canPick ? $('destination-folder') : $('destination-download')).focus());
      if (v === 'cancel') return null;
      // The files go into the zip of this name (one file alone as itself): lines about them name
      // their place in it.
      if (v === 'download') return { kind: 'D', name: zipName || 'Downloads' };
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
    showOffered($('errors-offered'));
    await modal($('errors-dialog'), () => $('errors-ok').focus());
    return 0;
  }

  // Made once: toLocaleString makes a formatter for every call, which took most of the time a long
  // list was built in.
  const sizes = new Intl.NumberFormat(rzLocale);
  const times = new Intl.DateTimeFormat(rzLocale, { dateStyle: 'medium', timeStyle: 'medium' });
  function size(n) {
    return sizes.format(n);
  }
  function time(filetime) {
    const ms = filetime / 1e4 - 11644473600000;
    return times.format(new Date(ms));
  }

  // The content list. Only the rows in view (and a few beyond) are made, as the list is scrolled:
  // made all at once, the rows of a large container froze the page for seconds and took some 60 KB
  // each. The list is one stop of the Tab key; the arrow keys, Page Up and Down, Home and End move
  // the row in hand, the Space key ticks it or not, as in the desktop program's list.
  const list = { picked: new Uint8Array(0), count: 0, current: 0, rowHeight: 0, drawn: -1 };
  const kRowsBeyond = 8;

  function listReset() {
    list.picked = new Uint8Array(names.length);
    list.count = 0;
    list.current = 0;
    list.drawn = -1;
    $('names-body').textContent = '';
  }

  // The name as shown: "/" between components, each "/" a place where a line may break.
  function nameCell(name, folder) {
    const cell = document.createElement('span');
    cell.className = 'name';
    const shown = name.replaceAll('\\', '/');
    cell.title = shown;
    const mark = document.createElement('span');
    mark.className = folder ? 'mark folder-mark' : 'mark file-mark';
    mark.setAttribute('aria-hidden', 'true');
    cell.append(mark);
    const parts = shown.split('/');
    parts.forEach((part, i) => {
      cell.append(i + 1 < parts.length ? part + '/' : part);
      if (i + 1 < parts.length) cell.append(document.createElement('wbr'));
    });
    return cell;
  }

  function makeRow(i) {
    const [name, folder, length, lastWrite] = names[i];
    const row = document.createElement('div');
    row.className = folder ? 'row folder' : 'row';
    row.id = 'names-row-' + i;
    row.dataset.index = i;
    row.setAttribute('role', 'option');
    row.setAttribute('aria-setsize', names.length);
    row.setAttribute('aria-posinset', i + 1);
    row.style.top = i * list.rowHeight + 'px';
    const pick = document.createElement('input');
    pick.type = 'checkbox';
    pick.tabIndex = -1;
    pick.dataset.index = i;
    pick.setAttribute('aria-hidden', 'true');
    const sizeCell = document.createElement('span');
    sizeCell.className = 'size';
    sizeCell.textContent = folder ? '' : size(length);
    const timeCell = document.createElement('span');
    timeCell.className = 'time';
    timeCell.textContent = lastWrite >= 0 ? time(lastWrite) : '';
    row.append(pick, nameCell(name, folder), sizeCell, timeCell);
    return row;
  }

  function showPicked(row) {
    const i = Number(row.dataset.index);
    row.firstChild.checked = list.picked[i] === 1;
    row.setAttribute('aria-selected', list.picked[i] ? 'true' : 'false');
    row.classList.toggle('current', i === list.current);
  }

  // The height of a row as the page's style makes it (it differs between a desk and a phone).
  function measureRow() {
    if (!names.length) return;
    const body = $('names-body');
    const probe = makeRow(0);
    probe.style.visibility = 'hidden';
    body.append(probe);
    list.rowHeight = probe.getBoundingClientRect().height || 24;
    probe.remove();
  }

  // Makes the rows in view and lets go of the others.
  function drawRows(force) {
    const view = $('names-view');
    const body = $('names-body');
    if (!names.length) return;
    const first = Math.max(0, Math.floor(view.scrollTop / list.rowHeight) - kRowsBeyond);
    const last = Math.min(names.length, Math.ceil((view.scrollTop + view.clientHeight) / list.rowHeight) + kRowsBeyond);
    if (!force && first === list.drawn && body.childElementCount === last - first) return;
    const kept = new Map();
    for (const row of [...body.children]) {
      const i = Number(row.dataset.index);
      if (i >= first && i < last && !force) kept.set(i, row);
      else row.remove();
    }
    for (let i = first; i < last; ++i) {
      const row = kept.get(i) || makeRow(i);
      showPicked(row);
      if (!kept.has(i)) body.append(row);
    }
    list.drawn = first;
    view.setAttribute('aria-activedescendant', 'names-row-' + list.current);
  }

  function layoutRows() {
    measureRow();
    $('names-body').style.height = names.length * list.rowHeight + 'px';
    drawRows(true);
  }

  function updatePicked() {
    for (const row of $('names-body').children) showPicked(row);
    const all = $('names-all');
    all.checked = list.count > 0 && list.count === names.length;
    all.indeterminate = list.count > 0 && list.count < names.length;
    // As the desktop program: nothing ticked, nothing to take out.
    $('names-extract').disabled = list.count === 0;
  }

  function setPicked(i, on) {
    if (list.picked[i] === (on ? 1 : 0)) return;
    list.picked[i] = on ? 1 : 0;
    list.count += on ? 1 : -1;
  }

  // Brings row i into view and makes it the row in hand.
  function goTo(i) {
    const view = $('names-view');
    list.current = Math.max(0, Math.min(names.length - 1, i));
    const top = list.current * list.rowHeight;
    if (top < view.scrollTop) view.scrollTop = top;
    else if (top + list.rowHeight > view.scrollTop + view.clientHeight) view.scrollTop = top + list.rowHeight - view.clientHeight;
    drawRows(false);
    view.setAttribute('aria-activedescendant', 'names-row-' + list.current);
    updatePicked();
  }

  function listKey(e) {
    if (!names.length) return;
    const view = $('names-view');
    const page = Math.max(1, Math.floor(view.clientHeight / list.rowHeight) - 1);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
    if (e.key in moves) goTo(list.current + moves[e.key]);
    else if (e.key === 'Home') goTo(0);
    else if (e.key === 'End') goTo(names.length - 1);
    else if (e.key === ' ') {
      setPicked(list.current, !list.picked[list.current]);
      updatePicked();
    } else return;
    e.preventDefault();
  }

  function listClick(e) {
    const row = e.target.closest('.row');
    if (!row) return;
    const i = Number(row.dataset.index);
    setPicked(i, !list.picked[i]);
    list.current = i;
    // A click on the box itself has ticked it already; the list shows what was counted.
    updatePicked();
    $('names-view').setAttribute('aria-activedescendant', row.id);
    $('names-view').focus({ preventScroll: true });
  }

  async function namesShow(m) {
    if (list.picked.length !== names.length) listReset();
    $('names-convert').hidden = !m.canConvert;
    // Offered only where the page can write the container's file: picked through the browser's file
    // picker, not through the file input or a drop.
    const canChange = m.canChangePassword && containerHandle !== null;
    $('names-password').hidden = !canChange;
    $('names-password-note').hidden = !canChange;
    // Who can open the container, in the operations' words (for one that keys open).
    $('names-openers').textContent = m.openers || '';
    $('names-openers').hidden = !m.openers;
    const d = $('names-dialog');
    const view = $('names-view');
    for (;;) {
      const v = await modal(d, () => {
        layoutRows();
        updatePicked();
        view.focus();
      });
      if (v === 'extract') {
        if (!list.count) continue;
        const chosen = [];
        for (let i = 0; i < names.length; ++i) if (list.picked[i]) chosen.push(i);
        return { action: 1, chosen };
      }
      if (v === 'all') return { action: 1, chosen: names.map((_, i) => i) };
      if (v === 'convert') return { action: 2 };
      if (v === 'password') {
        // Asked while the click still counts as the user's: the browser asks them once whether the
        // page may write the file. Refused, the change says so itself.
        try {
          await containerHandle.requestPermission({ mode: 'readwrite' });
        } catch (e) {}
        return { action: 3 };
      }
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
    offered.push(name);
  }

  // The box or error list that ends an operation says what the browser was given to download, and
  // under which name.
  function showOffered(line) {
    line.hidden = !offered.length;
    line.textContent = offered.length ? rzFill(rzTexts.downloaded, offered.map((n) => rzFill(rzTexts.quoted, n)).join(', ')) : '';
    offered = [];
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
        const answer = await password(m);
        reply(answer, answer instanceof Uint8Array ? [answer.buffer] : []);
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
      case 'namesClear': names = []; listReset(); break;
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
          await box({ caption: 'Zoz Ozodevev 2.0', text: rzFill(rzTexts.brokeOff, m.what), flags: 16 });
        }
        document.body.dataset.status = m.t === 'done' ? String(m.status) : 'crashed';
        setBusy(false);
        break;
    }
  }

  function run(kind, path, inputs, zip, folders) {
    if (busy) return;
    while (urls.length) URL.revokeObjectURL(urls.pop());
    delete document.body.dataset.status;
    setBusy(true);
    zipName = zip;
    offered = [];
    worker.postMessage({ t: 'run', run: kind, path, inputs, folders: folders || [], zipName: zip, language: rzLanguage });
  }

  function baseName(name) {
    return name.replace(/\.kryx?$/i, '') || 'Rerorezu';
  }

  function pickContainer(file, handle) {
    if (!file || busy) return;
    container = file;
    containerHandle = handle || null;
    $('container-chosen').textContent = file.name;
    updateButtons();
  }

  // empties: the empty folders within it, where the browser tells of them (a dropped folder); a
  // folder picked through the file input comes as its files only, and its empty folders are not in
  // the container, which the page says beside it.
  function pickFolder(name, files, empties) {
    if (busy) return;
    folder = { name, files, empties: empties || [] };
    $('folder-chosen').textContent = name;
    $('folder-note').hidden = Boolean(empties);
    updateButtons();
  }

  async function runOnContainer(kind) {
    if (!container || busy) return;
    // The file as it is now: one whose password was changed is another File than the one picked.
    if (containerHandle) {
      try {
        container = await containerHandle.getFile();
      } catch (e) {}
    }
    run(kind, container.name, [{ path: container.name, file: container, handle: containerHandle }],
      baseName(container.name) + '.zip');
  }

  // A dropped folder, walked through the browser's entries.
  async function filesOf(entry, path, out, empties) {
    if (entry.isFile) {
      out.push({ path: path + entry.name, file: await new Promise((ok, fail) => entry.file(ok, fail)) });
      return;
    }
    const reader = entry.createReader();
    let any = false;
    for (;;) {
      const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
      if (!batch.length) break;
      any = true;
      for (const child of batch) await filesOf(child, path + entry.name + '/', out, empties);
    }
    if (!any && path) empties.push(path + entry.name);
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

  // The page's texts in its language, and the language named for the browser (its reader, its
  // spelling, the input's own buttons). Done again on a copy saved from here: the same texts.
  function fillTexts() {
    document.documentElement.lang = rzLanguage;
    for (const [id, text, attribute] of rzTexts.elements) {
      const e = $(id);
      if (attribute) {
        e.setAttribute(attribute, text);
      } else if (text.includes('%1')) {
        const link = e.querySelector('a');
        const [before, after] = text.split('%1');
        e.replaceChildren(before, link, after);
      } else {
        e.textContent = text;
      }
    }
  }

  function init() {
    fillTexts();
    // Served, the link points at the single page of this site, and a copy saved from here keeps
    // that address.
    if (location.protocol === 'http:' || location.protocol === 'https:')
      $('single-link').href = new URL('rerorezu.html', location.href).href;
    if (window.top !== window.self) {
      pageNote('framed-note');
      return;
    }
    // The site's page from disk: a copy saved from the browser, without its worker.
    if (location.protocol === 'file:' && !document.getElementById('rz-worker-source')) {
      pageNote('saved-note');
      return;
    }
    if (!startWorker()) return;
    $('container').addEventListener('change', (e) => pickContainer(e.target.files[0]));
    // Where the browser has a file picker that gives the page a handle, the container is picked
    // through it: the page can then write the file, for a new password.
    if (typeof window.showOpenFilePicker === 'function') {
      $('container').addEventListener('click', async (e) => {
        e.preventDefault();
        try {
          const [handle] = await window.showOpenFilePicker({
            types: [{ description: rzTexts.fileType, accept: { 'application/octet-stream': ['.kry', '.kryx'] } }],
          });
          const file = await handle.getFile();
          // The input shows the name as if it had picked the file itself.
          const shown = new DataTransfer();
          shown.items.add(file);
          $('container').files = shown.files;
          pickContainer(file, handle);
        } catch (err) {
          // Closed without a file: nothing changes. A picker the page may not open: the input's own.
          if (!err || err.name !== 'AbortError') {
            try {
              $('container').showPicker();
            } catch (e2) {}
          }
        }
      });
    }
    $('folder').addEventListener('change', (e) => {
      const files = [...e.target.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
      if (!files.length) return;
      pickFolder(files[0].path.split('/')[0], files);
    });
    $('unlock').onclick = () => runOnContainer(kRun.unlock);
    $('list').onclick = () => runOnContainer(kRun.list);
    $('verify').onclick = () => runOnContainer(kRun.verify);
    $('lock-go').onclick = () => folder && run(kRun.lock, folder.name, folder.files, '', folder.empties);
    $('names-all').onchange = (e) => {
      for (let i = 0; i < names.length; ++i) setPicked(i, e.target.checked);
      updatePicked();
    };
    $('names-view').addEventListener('scroll', () => drawRows(false), { passive: true });
    $('names-view').addEventListener('keydown', listKey);
    $('names-body').addEventListener('click', listClick);
    window.addEventListener('resize', () => { if ($('names-dialog').open) layoutRows(); });
    dropZone($('drop-container'), (data) => pickContainer(data.files[0]));
    dropZone($('drop-folder'), async (data) => {
      const item = data.items && data.items[0];
      const entry = item && item.webkitGetAsEntry && item.webkitGetAsEntry();
      if (!entry || !entry.isDirectory) return;
      const files = [];
      const empties = [];
      await filesOf(entry, '', files, empties);
      pickFolder(entry.name, files, empties);
    });
    // Nothing is dropped anywhere else: the browser would open the file in place of the page.
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => e.preventDefault());
    updateButtons();
    document.body.dataset.ready = '1';
  }

  init();
})();
