// Saving a text file whole or not at all: the content goes to a temporary file beside the
// target, which takes the target's place only once it is completely written.
#pragma once

#include <functional>

#include "classlib/files.h"
#include "classlib/strings.h"

// writeContent writes the whole content to the open text file. A CFileException it lets through,
// or a failure to create, flush or replace, answers false and leaves the old file as it was.
bool SaveTextFileAtomically(const CString& path,
                            const std::function<void(CStdioFile&)>& writeContent);
