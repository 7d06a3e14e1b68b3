#include "util/Md5.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace pivora {

std::string md5Hex(std::string_view text) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString();  // toHex writes lower case
}

}  // namespace pivora
