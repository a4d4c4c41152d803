#pragma once

#include <QString>

// Files that belong to the user. Anyone who can write a directory can plant a file in it, so a
// file owned by another user (root excepted) in a directory that others can write is not read;
// a key file that others can write is not used either.
class FileTrust
{
public:
    enum class Rule {
        None, // any file (devices, /proc and the like are for RegularFile to judge)
        Owned, // configuration, INCLUDE and host files
        Key, // key files: Owned, and not writable by others
    };

    // Empty when the opened file (its owner, group and mode as the opened descriptor tells
    // them) may be read under rule; otherwise the reason, which names the owner. path is the
    // name it was opened by: the directory it lies in, and a symbolic link on the way, are
    // judged too.
    static QString refusal(const QString &path, uint ownerId, uint groupId, uint mode, Rule rule);

    // "bob", or "uid 1234" for a user without a name.
    static QString userName(uint userId);
};
