// Where the installed RealPlayer engine keeps its codec libraries: the folders that its
// "DT_Codecs" preferences name, tried before the system's own library search.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "classlib/loadedlibrary.h"

// The Helix folder, then the RealNetworks one, each with its closing backslash; a folder whose
// key or value is missing or empty is left out.
std::vector<std::string> RealCodecFolders();

// Loads the first of the file names that loads, each tried in every codec folder and then bare;
// false when none does.
bool LoadRealCodecLibrary(const std::vector<std::string>& fileNames, CLoadedLibrary& library);

// The folder of a loaded library with its closing backslash; empty when its path is unknown.
std::string FolderOfLibrary(HMODULE hModule);
