/*
 * Helpers for the updater: a file check on the host form of a path, text removal that ignores
 * case, and Ed25519 key decoding and signature checking through OpenSSL's EVP calls.
 * signatureIsGood decodes its key with publicKeyBytes, so a key that yields no 32 bytes fails
 * every signature.
 */
#include "updater/modUpdateToolBox.h"
#include "platform/fs.h"
#include <QFile>
#include <QFileInfo>
#include <openssl/evp.h>

namespace modUpdateToolBox {

bool fileExists(const QString& path)
{
    const QString host = fs::host(path);
    return !host.isEmpty() && QFileInfo(host).isFile();
}

QString removeText(const QString& text, const QString& toRemove)
{
    if (toRemove.isEmpty())
        return text;
    QString out = text;
    // One character: a single pass gives the same, in time that grows only with the text.
    if (toRemove.size() == 1)
        return out.remove(toRemove.at(0), Qt::CaseInsensitive);
    // The search starts again from 0 after each removal: removing "ab" from "aabb" leaves "ab",
    // which the next pass removes, giving an empty text.
    for (qsizetype at = out.indexOf(toRemove, 0, Qt::CaseInsensitive); at >= 0;
         at = out.indexOf(toRemove, 0, Qt::CaseInsensitive))
        out.remove(at, toRemove.size());
    return out;
}

QByteArray publicKeyBytes(const QString& base64)
{
    // An Ed25519 key's DER form is this fixed header followed by the 32 bytes of the key.
    static const QByteArray derHeader = QByteArray::fromHex("302a300506032b6570032100");
    // AbortOnBase64DecodingErrors makes any character outside base64 fail the decode rather than
    // being skipped.
    const auto result = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return QByteArray();
    const QByteArray& bytes = *result;
    if (bytes.size() == 32)
        return bytes;
    // A DER key is 44 bytes: the 12 header bytes, then the 32 of the key, which mid returns.
    if (bytes.size() == derHeader.size() + 32 && bytes.startsWith(derHeader))
        return bytes.mid(derHeader.size());
    return QByteArray();
}

bool signatureIsGood(const QByteArray& data, const QByteArray& signature, const QString& publicKey)
{
    const QByteArray key = publicKeyBytes(publicKey);
    if (key.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.constData()), key.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no digest (null md) and is checked in one DigestVerify call over the whole
    // data; a null pkey or ctx gives false.
    const bool good = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                       signature.size(), reinterpret_cast<const unsigned char*>(data.constData()),
                                       data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return good;
}

}
