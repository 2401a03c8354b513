#pragma once
#include <QByteArray>
#include <QString>

// The updater's small tools.
namespace modUpdateToolBox {

// True when a file (a Windows path) is there, also one that cannot be read; false when it is
// missing or a folder stands there. Shows and logs nothing. (Its callers read the file next, and
// a file that cannot be read fails there.)
bool fileExists(const QString& path);

// The text with every occurrence of `toRemove` taken out, found without regard to case; the
// search starts again from the beginning after each removal, so an occurrence that a removal
// forms goes too.
QString removeText(const QString& text, const QString& toRemove);

// The 32 bytes of an Ed25519 public key written in base64: either the bare key, or the key in
// its standard DER form (what "openssl pkey -pubout -outform DER" writes). Empty for any other text.
QByteArray publicKeyBytes(const QString& base64);

// True when `signature` (the 64 bytes of a detached Ed25519 signature) was made over exactly
// these bytes with the private key of `publicKey` (base64, as publicKeyBytes reads it).
bool signatureIsGood(const QByteArray& data, const QByteArray& signature, const QString& publicKey);

}
