// What an unlock into the collection of downloads made, handed out at its end.
#pragma once

#include <string>
#include <vector>

#include "platform/BrowserFileSystem.h"

namespace rz {

// One file alone downloads as itself; several, or any folder, as one zip of stored entries named
// zipName. Nothing is offered when files is empty. False when the page could not offer it.
bool HandOutDownloads(BrowserHost& host, std::vector<DownloadedFile> files, const std::string& zipName);

}  // namespace rz
