#pragma once

#include <QString>

// Account passwords are kept as argon2id hashes. A value that is not a hash is an old
// plain-text password: it still verifies once, and the caller then stores the new hash.
namespace PasswordHash {

QString hash(const QString &password); // throws DbError when hashing fails (out of memory)
bool isHash(const QString &stored);

struct Verdict
{
    bool matches = false;
    bool needsRehash = false; // a plain-text value matched: store hash(password) now
};
Verdict verify(const QString &stored, const QString &typed);

} // namespace PasswordHash
