// The worker: runs the operations (WebAssembly) beside the page, so that the page stays responsive
// while a key is derived or a container is read. Picked files are read here synchronously
// (FileReaderSync, a slice at a time); questions go to the page and the answer comes back as a
// message, while the operation waits unwound (Asyncify). Nothing here opens a connection or stores
// anything: downloads are Blobs handed to the page.
'use strict';

let module = null;
let answer = null;        // resolves the question the page is answering
const inputs = [];        // the picked files, by input id
const handles = [];       // their handles where the browser gave them (File System Access)
const updates = new Map();  // picked files being changed in place, by input id
const parts = new Map();  // Blobs kept for downloads, by part id
let nextPart = 1;
const reader = new FileReaderSync();
let folder = null;        // the folder the user picked to write into (File System Access)
const folderFiles = new Map();
let saving = [];          // the files the user picked to save new containers in, this run
const kWritesOnTheirWay = 4;
let nextFolderFile = 1;
let typed = null;         // the bytes of a password on their way into the secret's memory
let keyFile = null;       // the key file picked instead of a password, until the operation takes it
const secretInputs = new Set();  // inputs of key files: what is read of them is wiped here
let names = [];           // the content list's rows, sent to the page in batches

function post(message) {
  postMessage(message);
}

function ask(message) {
  flushNames();
  return new Promise((resolve) => {
    answer = resolve;
    post(message);
  });
}

function flushNames() {
  if (names.length) post({ t: 'names', names: names.splice(0) });
}

function wipe(bytes) {
  if (bytes) bytes.fill(0);
}

// A path of the picked folder, component by component: its folder's handle and its last name.
async function parentOf(path, create) {
  const components = path.split('/');
  let dir = folder;
  for (const name of components.slice(0, -1)) dir = await dir.getDirectoryHandle(name, { create });
  return { dir, name: components[components.length - 1] };
}

// The names a folder of the picked folder holds, as spelled there, by its path; read once a run
// and kept up with the files the run makes.
let spelled = new Map();

async function namesIn(dir, path) {
  let names = spelled.get(path);
  if (!names) {
    names = new Set();
    for await (const name of dir.keys()) names.add(name);
    spelled.set(path, names);
  }
  return names;
}

function folderOf(path) {
  return path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '';
}

// 0 nothing, 1 a file, 2 a folder, 3 unknown, 4 a file whose name differs only in letter case (the
// browser finds files as the system does, which may not tell cases apart).
async function probe(path) {
  let place;
  try {
    place = await parentOf(path, false);
  } catch (e) {
    return e && e.name === 'NotFoundError' ? 0 : e && e.name === 'TypeMismatchError' ? 3 : 3;
  }
  try {
    await place.dir.getFileHandle(place.name);
  } catch (e) {
    if (!e || e.name !== 'TypeMismatchError') return e && e.name === 'NotFoundError' ? 0 : 3;
    return 2;
  }
  try {
    return (await namesIn(place.dir, folderOf(path))).has(place.name) ? 1 : 4;
  } catch (e) {
    return 1;
  }
}

const page = {
  post,
  ask,
  read(input, offset, into) {
    const blob = inputs[input];
    if (!blob) return -1;
    const end = Math.min(blob.size, offset + into.length);
    if (offset >= end) return 0;
    try {
      const bytes = new Uint8Array(reader.readAsArrayBuffer(blob.slice(offset, end)));
      into.set(bytes);
      if (secretInputs.has(input)) wipe(bytes);
      return bytes.length;
    } catch (e) {
      return -1;  // the file changed or went since it was picked
    }
  },
  keep(bytes) {
    const id = nextPart++;
    parts.set(id, new Blob([bytes]));
    return id;
  },
  forget(id) {
    parts.delete(id);
  },
  async download(name, ids) {
    const blob = new Blob(ids.map((id) => parts.get(id)), { type: 'application/octet-stream' });
    for (const id of ids) parts.delete(id);
    post({ t: 'download', name, blob });
    return true;
  },
  text(value) {
    if (value === null || value === undefined) return 0;
    const size = module.lengthBytesUTF8(value) + 1;
    const at = module._malloc(size);
    module.stringToUTF8(value, at, size);
    return at;
  },
  // -1 cancelled, -2 a key file picked instead (see takeKeyFile), else the password's length.
  async password(twice, offerKeyFile) {
    const reply = await ask({ t: 'password', twice, keyFile: offerKeyFile });
    if (!reply) return -1;
    if (reply.keyFile) {
      keyFile = reply.keyFile;
      return -2;
    }
    typed = reply;
    return typed.length;
  },
  // The key file picked, as one more input read here as the container is: its id (its name and
  // size into the given places); forgotten with the run's other inputs.
  takeKeyFile() {
    const id = inputs.length;
    inputs[id] = keyFile;
    handles[id] = null;
    secretInputs.add(id);
    const file = keyFile;
    keyFile = null;
    return { id, name: file.name, size: file.size, lastModified: file.lastModified };
  },
  takePassword(into) {
    into.set(typed.subarray(0, into.length));
    wipe(typed);
    typed = null;
  },
  // The page's answer to the destination question: the kind and the name, and the handle of a
  // picked folder.
  destination(reply) {
    if (!reply) return null;
    folder = reply.kind === 'F' ? reply.handle : null;
    spelled = new Map();
    return reply.kind + reply.name;
  },
  name(text, folder, length, lastWrite) {
    names.push([text, folder, length, lastWrite]);
    if (names.length >= 500) flushNames();
  },
  chosen: [],
  async namesShow(canConvert, canChangePassword, openers) {
    const reply = await ask({ t: 'namesShow', canConvert, canChangePassword, openers });
    page.chosen = reply.chosen || [];
    return reply.action;
  },
  async folderProbe(path) {
    return folder ? probe(path) : 3;
  },
  async folderMakeFolder(path) {
    try {
      await parentOf(path + '/x', true);
      return true;
    } catch (e) {
      return false;
    }
  },
  // The name the user gave a new container, and the file picked to save it in where the page
  // could ask for one.
  async containerName(message) {
    const reply = await ask(message);
    if (!reply || typeof reply === 'string') return reply;
    saving.push({ name: reply.name, handle: reply.handle, done: false });
    return reply.name;
  },
  async saveCreate(name) {
    const target = saving.find((s) => s.name === name && !s.writing && !s.done);
    if (!target) return -1;
    try {
      const writable = await target.handle.createWritable({ keepExistingData: false });
      target.writing = true;
      const id = nextFolderFile++;
      folderFiles.set(id, { save: target, existed: true, writable, writes: [] });
      return id;
    } catch (e) {
      return -2;
    }
  },
  async folderCreate(path) {
    try {
      const place = await parentOf(path, false);
      // A file whose name differs only in case is the one the browser opens here: it stays, should
      // the new one be given up.
      const found = await probe(path);
      const existed = found === 1 || found === 4;
      const handle = await place.dir.getFileHandle(place.name, { create: true });
      const writable = await handle.createWritable({ keepExistingData: false });
      const id = nextFolderFile++;
      folderFiles.set(id, { place, path, existed, writable, writes: [] });
      return id;
    } catch (e) {
      return -1;
    }
  },
  // A few writes are on their way at once, so that the browser writes one while the next is made;
  // one that failed fails the next write or the commit.
  async folderWrite(id, bytes) {
    const f = folderFiles.get(id);
    if (!f || f.failed) return false;
    f.writes.push(f.writable.write(bytes).catch(() => { f.failed = true; }));
    if (f.writes.length > kWritesOnTheirWay) await f.writes.shift();
    return !f.failed;
  },
  async folderCommit(id, replace) {
    const f = folderFiles.get(id);
    if (!f) return false;
    await Promise.all(f.writes.splice(0));
    if (f.failed || (f.existed && !replace)) {
      await page.folderAbort(id);
      return false;
    }
    folderFiles.delete(id);
    try {
      await f.writable.close();
      if (f.save) f.save.done = true;
      if (f.path) spelled.get(folderOf(f.path))?.add(f.place.name);
      return true;
    } catch (e) {
      return false;
    }
  },
  // A picked file changed in place (a password change) where the page holds its handle and the user
  // let the page write it. The browser's only way to write such a file is a stream into a copy of
  // it (made as the file is at that moment) that takes the file's place at close, whole or not at
  // all: each flush closes one, and the next write opens the next; a read afterwards reads the file
  // as it is now.
  async updateOpen(input) {
    const handle = handles[input];
    if (!handle || typeof handle.createWritable !== 'function') return -1;
    try {
      if ((await handle.queryPermission({ mode: 'readwrite' })) !== 'granted') return -2;
    } catch (e) {
      return -2;
    }
    updates.set(input, { handle, writable: null });
    return input;
  },
  async updateWrite(id, offset, bytes) {
    const u = updates.get(id);
    if (!u) return false;
    try {
      if (!u.writable) u.writable = await u.handle.createWritable({ keepExistingData: true });
      await u.writable.write({ type: 'write', position: offset, data: bytes });
      return true;
    } catch (e) {
      await page.updateClose(id, true);
      return false;
    }
  },
  async updateFlush(id) {
    const u = updates.get(id);
    if (!u || !u.writable) return false;
    const writable = u.writable;
    u.writable = null;
    try {
      await writable.close();
    } catch (e) {
      return false;
    }
    try {
      inputs[id] = await u.handle.getFile();
    } catch (e) {
      inputs[id] = null;
    }
    return true;
  },
  // What was not flushed is given up: the copy goes, the file stays as it was.
  async updateClose(id, keepOpen) {
    const u = updates.get(id);
    if (!u) return;
    if (!keepOpen) updates.delete(id);
    const writable = u.writable;
    u.writable = null;
    if (writable) {
      try {
        await writable.abort();
      } catch (e) {}
    }
  },
  // The browser writes into a file of its own beside the new one and puts it in place only on
  // close; a name that was free gets an empty file at once, which goes again here.
  async folderAbort(id) {
    const f = folderFiles.get(id);
    if (!f) return;
    folderFiles.delete(id);
    await Promise.all(f.writes.splice(0));
    try {
      await f.writable.abort();
    } catch (e) {}
    if (f.save) f.save.writing = false;
    if (!f.existed) {
      try {
        await f.place.dir.removeEntry(f.place.name);
      } catch (e) {}
    }
  },
};

async function start(wasm) {
  module = await RerorezuModule({
    rzPage: page,
    instantiateWasm(imports, success) {
      WebAssembly.instantiate(wasm, imports).then((r) => success(r.instance));
      return {};
    },
    print() {},
    printErr() {},
  });
}

let starting = null;

// A file picked to save a container in that the run did not fill: the browser made it empty when
// it was picked, and it goes again; one that held something keeps it.
async function forgetSaving() {
  for (const target of saving.splice(0)) {
    if (target.done) continue;
    try {
      if ((await target.handle.getFile()).size === 0) await target.handle.remove();
    } catch (e) {}
  }
}

onmessage = async (event) => {
  const m = event.data;
  if (m.t === 'answer') {
    const resolve = answer;
    answer = null;
    if (resolve) resolve(m.value);
    return;
  }
  if (m.t !== 'run') return;
  try {
    if (!starting) {
      const wasm = m.wasm || Uint8Array.from(atob(self.rzWasmBase64), (c) => c.charCodeAt(0));
      starting = start(wasm);
    }
    await starting;
    module.ccall('rz_set_language', null, ['string'], [m.language]);
    module.ccall('rz_clear_inputs', null, [], []);
    inputs.length = 0;
    handles.length = 0;
    m.inputs.forEach((input, id) => {
      inputs[id] = input.file;
      handles[id] = input.handle || null;
      module.ccall('rz_add_input', null, ['string', 'number', 'number', 'number'],
        [input.path, id, input.file.size, input.file.lastModified]);
    });
    for (const folder of m.folders || []) module.ccall('rz_add_folder', null, ['string'], [folder]);
    const status = await module.ccall('rz_run', 'number', ['number', 'string', 'string'], [m.run, m.path, m.zipName],
      { async: true });
    flushNames();
    post({ t: 'done', status });
  } catch (e) {
    post({ t: 'crashed', what: String(e && e.message ? e.message : e) });
  } finally {
    inputs.length = 0;
    handles.length = 0;
    secretInputs.clear();
    keyFile = null;
    for (const id of [...updates.keys()]) await page.updateClose(id);
    parts.clear();
    await forgetSaving();
  }
};
