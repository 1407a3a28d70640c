// The calls into the page (web/page-calls.js). The modal ones return only once the user has
// answered; the operation is suspended meanwhile (Asyncify) and the page stays responsive.
#pragma once

#include <string>

#include "operations/LockerUi.h"
#include "operations/Operations.h"

extern "C" {
// Picked files, read where they lie.
double rz_page_read(int input, double offset, void* data, double size);
// Parts kept by the page for downloads, and the downloads themselves.
int rz_page_keep(const void* data, double size);
void rz_page_forget(int part);
int rz_page_download(const char* name, const int* parts, int count);
// The folder the user picked to write into.
int rz_page_folder_probe(const char* relative);
int rz_page_folder_make_folder(const char* relative);
int rz_page_folder_create(const char* relative);
int rz_page_folder_write(int file, const void* data, double size);
int rz_page_folder_commit(int file, int replace);
void rz_page_folder_abort(int file);
// The file the user picked to save a new container in (an id as for the folder's files), -1 where
// there is none, -2 where it could not be opened.
int rz_page_save_create(const char* name);
// The picked container changed in place, where the page holds a handle that writes it (see
// BrowserHost::updateOpen).
int rz_page_update_open(int input);
int rz_page_update_write(int file, double offset, const void* data, double size);
int rz_page_update_flush(int file);
void rz_page_update_close(int file);
// The dialogs and windows.
int rz_page_box(const char* text, const char* caption, int flags);
char* rz_page_container_name(const char* defaultName);
// -1 cancelled, -2 a key file picked instead (offered with offerKeyFile; see rz_page_take_key_file),
// else the length of the password typed (see rz_page_take_password).
int rz_page_password(int twice, int offerKeyFile);
void rz_page_take_password(char* into, int length);
char* rz_page_take_key_file(int* input, double* size, double* lastWrite);
char* rz_page_destination(const char* initialFolder);
int rz_page_overwrite(const char* question);
void rz_page_notice(int shown);
void rz_page_progress(int position);
void rz_page_errors_clear();
void rz_page_error(const char* line);
void rz_page_errors_show();
void rz_page_names_clear();
// A row of the content list: a folder's name ends in "\"; lastWrite is below 0 where it has none.
void rz_page_name(const char* name, int folder, double length, double lastWrite);
// openers: who can open the container, for the list to say (empty: nothing to say).
int rz_page_names_show(int canConvert, int canChangePassword, const char* openers);
int rz_page_chosen_count();
void rz_page_chosen(int* into, int count);
}

namespace rz {

// What the user did with the content list.
inline constexpr int kPageClose = 0;
inline constexpr int kPageExtract = 1;
inline constexpr int kPageConvert = 2;
inline constexpr int kPageChangePassword = 3;

// The desktop program's caption of its general error display.
inline const std::string kGeneralErrorCaption = "Zoz Ozodevev 2.0";

// The general error display: an error that escaped an operation, as a box.
void ShowEscapedError(LockerUi& ui, const OperationResult& result);

}  // namespace rz
