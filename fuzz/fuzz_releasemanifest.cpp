// The release list of an update: any text parses or is refused with a reason; a parsed list
// has a version, a platform and entries with bare, distinct names, a 32-byte digest written as
// 64 hexadecimal digits and a size; written out again it parses to the same list. Signatures:
// a signature made with the key verifies over exactly the text it was made for, and a
// signature taken from the input never verifies another text.
#include "fuzzsupport.h"
#include "update/releasemanifest.h"

#include <sodium.h>

namespace {

struct Keys
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Keys()
    {
        FUZZ_REQUIRE(sodium_init() >= 0);
        unsigned char seed[crypto_sign_SEEDBYTES] = {7};
        crypto_sign_seed_keypair(publicKey, secretKey, seed);
    }
};

QByteArray signatureOf(const QByteArray &text, const Keys &keys)
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(text.constData()),
                         static_cast<unsigned long long>(text.size()), keys.secretKey);
    return QByteArray(reinterpret_cast<const char *>(signature), crypto_sign_BYTES).toBase64();
}

bool isHex(const QString &text)
{
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

QByteArray written(const ReleaseManifest &m)
{
    QByteArray out = "tarnvik-release 1\nversion " + m.version().toUtf8() + "\nplatform " + m.platform().toUtf8() + '\n';
    for (const ReleaseManifest::Entry &e : m.entries())
        out += "file " + e.sha256.toHex() + ' ' + QByteArray::number(e.size) + ' ' + e.name.toUtf8() + '\n';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Keys keys;
    const QByteArray text = bytes(data, size);
    const QByteArray key = ReleaseManifest::publicKeyFromText(
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(keys.publicKey), crypto_sign_PUBLICKEYBYTES).toBase64()));
    FUZZ_REQUIRE(key.size() == crypto_sign_PUBLICKEYBYTES);

    // Signatures.
    const QByteArray signature = signatureOf(text, keys);
    FUZZ_REQUIRE(ReleaseManifest::verifySignature(text, signature, key));
    FUZZ_REQUIRE(ReleaseManifest::verifySignature(text, " " + signature + "\r\n", key));
    if (!text.isEmpty()) {
        QByteArray changed = text;
        changed[changed.size() / 2] = char(changed.at(changed.size() / 2) ^ 0x01);
        FUZZ_REQUIRE(!ReleaseManifest::verifySignature(changed, signature, key));
        FUZZ_REQUIRE(!ReleaseManifest::verifySignature(text.left(text.size() - 1), signature, key));
    }
    // The input's own first line taken as a signature, and the input taken as a key.
    const QByteArray firstLine = text.left(text.indexOf('\n'));
    if (firstLine.trimmed() != signature)
        FUZZ_REQUIRE(!ReleaseManifest::verifySignature("tarnvik-release 1\n", firstLine, key));
    const QByteArray otherKey = ReleaseManifest::publicKeyFromText(QString::fromUtf8(firstLine));
    FUZZ_REQUIRE(otherKey.isEmpty() || otherKey.size() == crypto_sign_PUBLICKEYBYTES);
    if (!otherKey.isEmpty() && otherKey != key)
        FUZZ_REQUIRE(!ReleaseManifest::verifySignature(text, signature, otherKey));

    // The list itself.
    ReleaseManifest manifest;
    QString error;
    if (!ReleaseManifest::parse(text, &manifest, &error)) {
        FUZZ_REQUIRE(!error.isEmpty());
        return 0;
    }
    FUZZ_REQUIRE(!manifest.version().isEmpty() && !manifest.platform().isEmpty());
    for (const ReleaseManifest::Entry &e : manifest.entries()) {
        FUZZ_REQUIRE(isBareFileName(e.name) && !e.name.contains(u'/') && !e.name.contains(u'\\'));
        FUZZ_REQUIRE(e.sha256.size() == 32 && e.size >= 0);
        FUZZ_REQUIRE(manifest.entry(e.name) == &e);
    }
    // Every digest on a file line is written out in full.
    for (QString line : QString::fromUtf8(text).split(u'\n')) {
        if (line.startsWith(QLatin1String("file ")))
            FUZZ_REQUIRE(isHex(line.section(u' ', 1, 1)));
    }
    ReleaseManifest again;
    FUZZ_REQUIRE(ReleaseManifest::parse(written(manifest), &again, &error));
    FUZZ_REQUIRE(again.version() == manifest.version() && again.platform() == manifest.platform());
    FUZZ_REQUIRE(again.entries().size() == manifest.entries().size());
    for (qsizetype i = 0; i < again.entries().size(); ++i) {
        const ReleaseManifest::Entry &a = again.entries().at(i);
        const ReleaseManifest::Entry &b = manifest.entries().at(i);
        FUZZ_REQUIRE(a.name == b.name && a.size == b.size && a.sha256 == b.sha256);
    }
    return 0;
}
