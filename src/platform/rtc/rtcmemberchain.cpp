/*
 * Keeps a SHA-256 hash chain. A random 32-byte secret hashed kLength times gives the first link,
 * and each advance hashes it one time fewer. Hashing a later link forward therefore reaches every
 * earlier one, which lets follows check a new link against a known one without the secret.
 */
#include "rtcmemberchain.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

RtcMemberChain::RtcMemberChain()
{
    m_secret.resize(32);
    // Eight 32-bit words fill all 32 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_secret.data()), 8);
    m_link = hashed(m_secret, kLength).toHex();
}

QByteArray RtcMemberChain::secret() const
{
    return m_secret.toHex();
}

bool RtcMemberChain::advance()
{
    // The last link is the secret hashed once, so the secret itself is never given out as a link.
    if (m_step + 1 >= kLength)
        return false;
    ++m_step;
    m_link = hashed(m_secret, kLength - m_step).toHex();
    return true;
}

QByteArray RtcMemberChain::hashed(const QByteArray &rawLink, int times)
{
    QByteArray value = rawLink;
    for (int i = 0; i < times; ++i)
        value = QCryptographicHash::hash(value, QCryptographicHash::Sha256);
    return value;
}

bool RtcMemberChain::isLink(const QByteArray &text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool RtcMemberChain::follows(const QByteArray &knownLink, int knownStep, const QByteArray &link, int step)
{
    if (knownStep < 0 || step <= knownStep || step > kLength || !isLink(knownLink) || !isLink(link))
        return false;
    // Example: with knownStep 2 and step 5, the raw bytes of link are hashed three times and must
    // equal knownLink.
    return hashed(QByteArray::fromHex(link), step - knownStep).toHex() == knownLink;
}
