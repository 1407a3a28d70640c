// The steps that unlock and listing share: open the container, recognise it, ask for the password
// and test it, each failure shown in its box.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Container.h"
#include "operations/Operations.h"

namespace rz {

struct OpenedContainer {
    std::unique_ptr<File> file;
    std::unique_ptr<ContainerReader> reader;
    KeyTable table;
};

// The container ready to walk, or the result the run ends with (the user has been told already).
struct OpenOutcome {
    std::optional<OpenedContainer> opened;
    OperationResult result;
};

OpenOutcome OpenContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath);

}  // namespace rz
