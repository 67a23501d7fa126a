#ifndef THREADSIGNALSPY_H
#define THREADSIGNALSPY_H

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QVariant>

#include <type_traits>

// A QSignalSpy for signals emitted on other threads (the RTC callback
// thread, the device enumeration thread): QSignalSpy appends to its list
// on the emitting thread while the test reads it on its own, unguarded.
// This one records under a lock and hands out copies. A C string argument
// is copied at once; a type Qt does not know is recorded as an invalid
// QVariant, as QSignalSpy does.
//
//     ThreadSignalSpy joined(VideoSDK::instance(), &VideoSDK::signal_UserJoined);
//     QTRY_VERIFY(joined.contains(QVariantList{ teacher }));
class ThreadSignalSpy
{
public:
    template<typename Sender, typename... Args>
    ThreadSignalSpy(const Sender *sender, void (Sender::*signal)(Args...))
    {
        m_connection = QObject::connect(sender, signal, [this](Args... arguments) {
            const QVariantList call{ spied(arguments)... };
            QMutexLocker lock(&m_mutex);
            m_calls.append(call);
        });
    }
    ~ThreadSignalSpy() { QObject::disconnect(m_connection); }

    ThreadSignalSpy(const ThreadSignalSpy &) = delete;
    ThreadSignalSpy &operator=(const ThreadSignalSpy &) = delete;

    int count() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls.size();
    }
    QVariantList at(int i) const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls.at(i);
    }
    QVariantList first() const { return at(0); }
    bool contains(const QVariantList &call) const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls.contains(call);
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }

private:
    template<typename T>
    static QVariant spied(const T &value)
    {
        using Plain = std::decay_t<T>;
        if constexpr (std::is_same_v<Plain, const char *> || std::is_same_v<Plain, char *>)
            return QVariant(QByteArray(value));
        else if constexpr (QMetaTypeId2<Plain>::Defined)
            return QVariant::fromValue(value);
        else
            return QVariant();
    }

    mutable QMutex m_mutex;
    QList<QVariantList> m_calls;
    QMetaObject::Connection m_connection;
};

#endif // THREADSIGNALSPY_H
