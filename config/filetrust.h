// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

// Files that belong to the user. Anyone who can write a file, or a directory on its way, can
// make tesvar read what they like (another server's address, a key for their server), so a
// user's file is taken only when nobody but the user and root can have put it there:
//
// - the file itself: owned by the user or root, and not writable by group or others, unless
//   the group is the owner's private group (named after the owner, no other member);
// - every directory on its path, through every symbolic link on the way: owned by the user
//   or root, and not writable by others in the same sense, unless the directory is sticky
//   and the entry in it belongs to the user or root (nobody else may then rename it);
// - every symbolic link on the way owned by the user or root; the file's own name may not be
//   a link at all (it is opened with O_NOFOLLOW).
class FileTrust
{
public:
    enum class Rule {
        None, // any file (devices, /proc and the like are for RegularFile to judge)
        User, // the rule above: configuration, INCLUDE, host, key, settings, history files
        // The names the rule had when it was two rules; both are the one rule now.
        Owned = User,
        Key = User,
    };

    // Empty when the file opened by path, whose descriptor told device, inode, owner, group
    // and mode, may be read under rule; otherwise the reason, which names the owner or the
    // directory. The path is walked after the open, and its entry must still be the file
    // opened, so a name swapped between the two is refused.
    static QString refusal(const QString &path, quint64 device, quint64 inode, uint ownerId,
        uint groupId, uint mode, Rule rule);

    // Empty when a file may be created at path under the rule: every directory on its way as
    // above, the file's own directory included.
    static QString directoryRefusal(const QString &path);

    // "bob", or "uid 1234" for a user without a name.
    static QString userName(uint userId);
};
