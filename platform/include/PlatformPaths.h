#pragma once

#include <QString>

// Where the program keeps its things on disk. Every place follows HOME and the XDG_* variables,
// so a test that points them at a temporary folder never touches the real home.
namespace PlatformPaths {

inline constexpr char applicationName[] = "VellHttpUploader";

// The station's shared folder where capture programs and the uploader meet (the user's Public
// folder, "~/Public" when xdg-user-dirs names none).
QString sharedFolder();
// Default upload root: "<shared>/VellHttpUploader".
QString uploadRoot();
// "$XDG_DATA_HOME/VellHttpUploader": the done index and other data.
QString dataFolder();
// "$XDG_STATE_HOME" (default "~/.local/state"); the log folder "Vell" lies inside it.
QString stateHome();
QString logFolder();
// "$XDG_CONFIG_HOME/VellHttpUploader".
QString configFolder();
QString settingsFile();
// "$XDG_CACHE_HOME/VellHttpUploader/bodies": where older builds staged upload bodies; nothing is
// written there any more, and a leftover folder is removed.
QString bodyCacheFolder();
// "$XDG_CACHE_HOME/VellHttpUploader/handed-over": links, under names the naming rules take, to
// handed-over files whose names are not UTF-8, for as long as they are being added.
QString handOverLinkFolder();
// "$XDG_RUNTIME_DIR" (a private folder in the cache when unset).
QString runtimeFolder();
// "$XDG_CACHE_HOME/VellHttpUploader/runtime": the program's own stand-in for the runtime folder,
// where that is unset or is not the user's alone.
QString runtimeFallbackFolder();

// Creates a folder and its missing parents; the folders it creates get the given mode.
// Returns an empty text on success, else why it failed.
QString makeFolder(const QString &path, int mode = 0755);
// The same, answering 0 or the errno of the failure.
int makeFolderErrno(const QString &path, int mode = 0755);
// A folder for the program's own data: made with mode 0700 where missing, and one of this user's
// that an earlier build left open to others is closed to them (0700). Empty text on success.
QString makePrivateFolder(const QString &path);

} // namespace PlatformPaths
