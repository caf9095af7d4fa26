#pragma once
// The music playlist: NUL-separated full paths closed by one more NUL, built
// from the music settings' folders and file list.
#include <cstddef>

// Rewrites the track list in buffer (size bytes) in place: without randomize
// the first maxFiles tracks in order, with randomize a random sample of
// maxFiles of the first count tracks in random order. *length receives the
// bytes of the result with its closing NUL.
void TrimPlaylist(int randomize, char* buffer, size_t size, int maxFiles, int count,
                  size_t* length);

// Lists the files of folder matching mask as full paths (folder, backslash,
// name) into destination. room is the bytes available on entry and the bytes
// written, without the closing NUL, on return; count receives the number of
// files taken. Returns 1 when the room ran out before the last file, else 0.
// A folder that does not exist gives an empty list.
int ListFolderFiles(const char* folder, const char* mask, size_t& room, char* destination,
                    int& count);
