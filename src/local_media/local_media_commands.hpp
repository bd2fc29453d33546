#pragma once
// The commands of the local-media library. Each answers only for paths in
// the user's library folders (LibraryFolders, managed state from start-up
// on): any other path answers "path outside the library folders", so the
// page cannot probe the disk with them.
// check_path_exists {path}: true when the path can be read (links followed
//   within the library), else false.
// scan_local_folder {folder, minSizeMb?}: the video files of a folder (or
//   the one file a path names) as [{path, filename, size}], the size floor
//   `minSizeMb` MiB, else 50 MiB; "folder does not exist: <folder>" when
//   nothing is there.
// forget_library_folder {folder}: ends the library's right to the folder
//   listed under that path (the next start does not admit it either);
//   answers whether it was listed.
// Adding a folder is `pick_library_folder`, the desktop's own chooser
// (app/guarded_settings_commands).

#include "commands/command_table.hpp"

namespace zelmo::local_media {

void register_local_media_commands(commands::CommandTable& table);

}  // namespace zelmo::local_media
