#ifndef PRIVATEFILES_H
#define PRIVATEFILES_H

#include <QString>

// The profile holds what only its user may read: the saved sign-in, logs
// with the session's traces, dumps of the process's memory, downloads. Its
// folders are made 0700 and its files 0600, whatever the umask; files that
// Qt writes (by the umask) are narrowed once written or made beforehand.
class PrivateFiles
{
public:
    // The mode for open(2) of a file of the profile.
    static constexpr int kFileMode = 0600;
    static constexpr int kFolderMode = 0700;

    // Creates path with every missing parent, each 0700, and takes the
    // group's and others' rights off the folders from top down to path (top
    // is path itself or one of its parents) that this user owns. Something
    // that is not a folder at one of them is left alone. False when path is
    // not a folder afterwards.
    static bool makeFolder(const QString &path, const QString &top);
    // Takes the group's and others' rights off an existing file of this
    // user's (0644 becomes 0600).
    static bool narrowFile(const QString &path);
    // Before Qt writes path: its folder made as makeFolder(folder, top), the
    // file made 0600 when missing (Qt's save files keep the mode they find).
    static bool prepareFile(const QString &path, const QString &top);
};

#endif // PRIVATEFILES_H
