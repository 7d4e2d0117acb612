// What tells one state of a file from another without reading it: the volume and the file
// index, which tell any two files apart (a folder holding another file of the same size and
// stamps moved into the path's place included), and the size, the last write time and the
// change time, which tell one file's states apart. An edit, a SetFileTime and a new file
// moved into place each move the change time, even when size and last write time come out
// the same.
//
// The volume and the index come from a handle, which under this platform is a round trip
// to its server (about 100 us, one thread at a time). So they are taken once per path and
// kept with the stamps of the file and of folders on its path, and a later look asks only
// those stamps, which the platform answers within the process (about 5 us a level).
// What makes that exact, checked under this platform: a folder's change time moves
// whenever an entry in it is created, removed or renamed; a renamed file or folder's own
// change time moves, as a new one's is new; setting a time stamp or an attribute moves the
// change time, and no program can set it. So a level that another took the place of shows
// other stamps, and so does its folder, while nothing below it changes: a look asks the file
// and every other folder above it (the levels between are seen through their folder's
// stamps), and while those show the stamps they had when the index was taken, each name on
// the path still names the same file, down to the file itself. A level asked by itself
// alone is asked with its folder too when that folder holds another entry answering to its
// name (another case, a short name), which would take its place unseen when it went. A
// level that is a link is followed to somewhere the levels do not cover, so a path through
// one is opened at every look; so is a UNC path. A file system mounted into the path is the
// machine's setting, as the volumes are.
// A time stamp only tells two states apart when they lie further apart than the file
// system's clock steps; so a file changed shortly before it is looked at has no identity
// yet, and what is read from it is not kept; nor are the stamps of a path with a level
// changed that recently.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace quenby {

struct FileIdentity {
    DWORD volume = 0;
    ULONGLONG index = 0;
    LONGLONG size = 0;
    LONGLONG lastWrite = 0;
    LONGLONG change = 0;

    bool operator==(const FileIdentity& o) const {
        return volume == o.volume && index == o.index && size == o.size &&
               lastWrite == o.lastWrite && change == o.change;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }

    // The file's identity now; nothing when the path is not a full path of a plain file
    // (a relative name the loader would search for, a library with a resource number after
    // it, a folder), when the file cannot be opened for its attributes, or when it changed
    // too recently to be told apart from its next change.
    static std::optional<FileIdentity> Of(const std::wstring& path);

    // How many looks of this module have opened the file; the others went by its path's
    // stamps. For the benchmarks and the tests that show the stamps are used.
    static unsigned long long OpenedLooks();
};

namespace file_identity_detail {

// Two seconds is the coarsest clock step of the file systems in use (FAT's write time);
// a change this long before a look cannot share its time stamp with a change after it.
constexpr LONGLONG kSettledAfter = 2 * 10'000'000;

}  // namespace file_identity_detail

}  // namespace quenby
