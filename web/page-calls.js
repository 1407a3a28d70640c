// The calls of the operations into the page (see PageCalls.h), as an emscripten library. They run
// in the worker, which keeps what they need in Module.rzPage (worker.js); a call that waits for the
// user or for the browser unwinds the operation to the event loop and rewinds it with the answer.
mergeInto(LibraryManager.library, {
  rz_page_read: function (input, offset, data, size) {
    return Module.rzPage.read(input, offset, HEAPU8.subarray(data, data + size));
  },
  rz_page_keep: function (data, size) {
    // The Blob takes its own copy at once: the memory is lent, not copied twice.
    return Module.rzPage.keep(HEAPU8.subarray(data, data + size));
  },
  rz_page_forget: function (part) {
    Module.rzPage.forget(part);
  },
  rz_page_download: function (name, parts, count) {
    const text = UTF8ToString(name);
    const ids = Array.from(HEAP32.subarray(parts >> 2, (parts >> 2) + count));
    return Asyncify.handleAsync(async () => ((await Module.rzPage.download(text, ids)) ? 1 : 0));
  },
  rz_page_folder_probe: function (relative) {
    const path = UTF8ToString(relative);
    return Asyncify.handleAsync(() => Module.rzPage.folderProbe(path));
  },
  rz_page_folder_make_folder: function (relative) {
    const path = UTF8ToString(relative);
    return Asyncify.handleAsync(async () => ((await Module.rzPage.folderMakeFolder(path)) ? 1 : 0));
  },
  rz_page_folder_create: function (relative) {
    const path = UTF8ToString(relative);
    return Asyncify.handleAsync(() => Module.rzPage.folderCreate(path));
  },
  rz_page_folder_write: function (file, data, size) {
    const bytes = HEAPU8.slice(data, data + size);
    return Asyncify.handleAsync(async () => ((await Module.rzPage.folderWrite(file, bytes)) ? 1 : 0));
  },
  rz_page_folder_commit: function (file, replace) {
    return Asyncify.handleAsync(async () => ((await Module.rzPage.folderCommit(file, replace !== 0)) ? 1 : 0));
  },
  rz_page_folder_abort: function (file) {
    return Asyncify.handleAsync(() => Module.rzPage.folderAbort(file));
  },
  rz_page_save_create: function (name) {
    const text = UTF8ToString(name);
    return Asyncify.handleAsync(() => Module.rzPage.saveCreate(text));
  },
  rz_page_update_open: function (input) {
    return Asyncify.handleAsync(() => Module.rzPage.updateOpen(input));
  },
  rz_page_update_write: function (file, offset, data, size) {
    const bytes = HEAPU8.slice(data, data + size);
    return Asyncify.handleAsync(async () => ((await Module.rzPage.updateWrite(file, offset, bytes)) ? 1 : 0));
  },
  rz_page_update_flush: function (file) {
    return Asyncify.handleAsync(async () => ((await Module.rzPage.updateFlush(file)) ? 1 : 0));
  },
  rz_page_update_close: function (file) {
    return Asyncify.handleAsync(() => Module.rzPage.updateClose(file));
  },

  rz_page_box: function (text, caption, flags) {
    const message = { t: 'box', text: UTF8ToString(text), caption: UTF8ToString(caption), flags: flags };
    return Asyncify.handleAsync(() => Module.rzPage.ask(message));
  },
  rz_page_container_name: function (defaultName) {
    const message = { t: 'containerName', name: UTF8ToString(defaultName) };
    return Asyncify.handleAsync(async () => Module.rzPage.text(await Module.rzPage.containerName(message)));
  },
  rz_page_password: function (twice, offerKeyFile) {
    return Asyncify.handleAsync(() => Module.rzPage.password(twice !== 0, offerKeyFile !== 0));
  },
  // The key file picked instead of a password: its name, and its input id and size into the given
  // places (a picked file read as the container is).
  rz_page_take_key_file: function (input, size, lastWrite) {
    const file = Module.rzPage.takeKeyFile();
    HEAP32[input >> 2] = file.id;
    HEAPF64[size >> 3] = file.size;
    HEAPF64[lastWrite >> 3] = file.lastModified;
    return Module.rzPage.text(file.name);
  },
  rz_page_take_password: function (into, length) {
    Module.rzPage.takePassword(HEAPU8.subarray(into, into + length));
  },
  rz_page_destination: function (initialFolder) {
    const message = { t: 'destination', folder: UTF8ToString(initialFolder) };
    return Asyncify.handleAsync(async () => Module.rzPage.text(Module.rzPage.destination(await Module.rzPage.ask(message))));
  },
  rz_page_overwrite: function (question) {
    const message = { t: 'overwrite', text: UTF8ToString(question) };
    return Asyncify.handleAsync(() => Module.rzPage.ask(message));
  },
  rz_page_notice: function (shown) {
    Module.rzPage.post({ t: 'notice', shown: shown !== 0 });
  },
  rz_page_progress: function (position) {
    Module.rzPage.post({ t: 'progress', position: position });
  },
  rz_page_errors_clear: function () {
    Module.rzPage.post({ t: 'errorsClear' });
  },
  rz_page_error: function (line) {
    Module.rzPage.post({ t: 'error', line: UTF8ToString(line) });
  },
  rz_page_errors_show: function () {
    return Asyncify.handleAsync(() => Module.rzPage.ask({ t: 'errorsShow' }));
  },
  rz_page_names_clear: function () {
    Module.rzPage.post({ t: 'namesClear' });
  },
  rz_page_name: function (name, folder, length, lastWrite) {
    Module.rzPage.name(UTF8ToString(name), folder !== 0, length, lastWrite);
  },
  rz_page_names_show: function (canConvert, canChangePassword, openers) {
    const told = UTF8ToString(openers);
    return Asyncify.handleAsync(() => Module.rzPage.namesShow(canConvert !== 0, canChangePassword !== 0, told));
  },
  rz_page_chosen_count: function () {
    return Module.rzPage.chosen.length;
  },
  rz_page_chosen: function (into, count) {
    HEAP32.set(Module.rzPage.chosen.slice(0, count), into >> 2);
  },
});
