// Saving a file whole or not at all: the content goes to a temporary file beside the target,
// which takes the target's place only once it is completely written and on the disk.
#pragma once

#include <functional>

#include "classlib/files.h"
#include "classlib/strings.h"

// writeContent writes the whole content to the open binary file and answers true; answering
// false, letting a CFileException through, or a failure to create, flush or replace answers
// false and leaves the old file as it was. Other exceptions go on to the caller, the temporary
// file removed.
bool SaveFileAtomically(const CString& path, const std::function<bool(CFile&)>& writeContent);

// The same for a text file (CStdioFile's text mode: LF is written as CR LF).
bool SaveTextFileAtomically(const CString& path,
                            const std::function<void(CStdioFile&)>& writeContent);
