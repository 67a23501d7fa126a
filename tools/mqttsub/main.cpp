// Subscribes to topic filters of a broker on 127.0.0.1 and prints every
// message as "topic payload" on a line of its own, flushed at once. Ends
// with status 0 on SIGTERM or SIGINT (after disconnecting) and when the
// broker goes; with status 1 when it cannot connect or subscribe.
//
// The signals are blocked in every thread and taken by sigwait() in main,
// so nothing runs inside a signal handler.

#include <MQTTAsync.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options
{
    int port = 0;
    int qos = 1;
    std::vector<std::string> filters;
};

std::atomic<int> g_failed { 0 };

void usage()
{
    std::fprintf(stderr, "usage: lessonry-mqttsub -p <port> [-q <qos>] -t <filter> [-t <filter> ...]\n");
}

bool parse(int argc, char **argv, Options &options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char *value = argv[i + 1];
        if (flag == "-p")
            options.port = std::atoi(value);
        else if (flag == "-q")
            options.qos = std::atoi(value);
        else if (flag == "-t")
            options.filters.emplace_back(value);
        else
            return false;
    }
    return argc % 2 == 1 && options.port > 0 && options.port < 65536 && options.qos >= 0 && options.qos <= 2
        && !options.filters.empty();
}

// The process's own SIGTERM: main's sigwait() ends the program the same
// way for a signal from outside and for a failure or a lost broker here.
void endProgram(int failed)
{
    g_failed = failed;
    kill(getpid(), SIGTERM);
}

int messageArrived(void *, char *topic, int topicLength, MQTTAsync_message *message)
{
    const size_t length = topicLength > 0 ? size_t(topicLength) : std::strlen(topic);
    std::fwrite(topic, 1, length, stdout);
    std::fputc(' ', stdout);
    std::fwrite(message->payload, 1, size_t(message->payloadlen), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    return 1;
}

void connectionLost(void *, char *)
{
    std::fprintf(stderr, "lessonry-mqttsub: the broker went away\n");
    endProgram(0);
}

void subscribeFailed(void *, MQTTAsync_failureData *)
{
    std::fprintf(stderr, "lessonry-mqttsub: subscribing failed\n");
    endProgram(1);
}

struct Session
{
    MQTTAsync client = nullptr;
    Options options;
    std::vector<char *> filters;
    std::vector<int> qos;
};

void connected(void *context, MQTTAsync_successData *)
{
    Session *session = static_cast<Session *>(context);
    MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
    response.onFailure = subscribeFailed;
    response.context = session;
    if (MQTTAsync_subscribeMany(session->client, int(session->filters.size()), session->filters.data(),
                                session->qos.data(), &response)
        != MQTTASYNC_SUCCESS)
        subscribeFailed(session, nullptr);
}

void connectFailed(void *, MQTTAsync_failureData *response)
{
    std::fprintf(stderr, "lessonry-mqttsub: cannot connect (%d)\n", response ? response->code : 0);
    endProgram(1);
}

} // namespace

int main(int argc, char **argv)
{
    Session session;
    if (!parse(argc, argv, session.options)) {
        usage();
        return 2;
    }

    // Blocked before the library starts its threads, so they inherit it.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    for (std::string &filter : session.options.filters) {
        session.filters.push_back(filter.data());
        session.qos.push_back(session.options.qos);
    }
    const std::string address = "tcp://127.0.0.1:" + std::to_string(session.options.port);
    const std::string clientId = "lessonry-mqttsub-" + std::to_string(getpid());
    if (MQTTAsync_create(&session.client, address.c_str(), clientId.c_str(), MQTTCLIENT_PERSISTENCE_NONE, nullptr)
        != MQTTASYNC_SUCCESS) {
        std::fprintf(stderr, "lessonry-mqttsub: cannot create the client\n");
        return 1;
    }
    MQTTAsync_setCallbacks(session.client, &session, connectionLost, messageArrived, nullptr);

    MQTTAsync_connectOptions connect = MQTTAsync_connectOptions_initializer;
    connect.keepAliveInterval = 20;
    connect.cleansession = 1;
    connect.onSuccess = connected;
    connect.onFailure = connectFailed;
    connect.context = &session;
    if (MQTTAsync_connect(session.client, &connect) != MQTTASYNC_SUCCESS) {
        std::fprintf(stderr, "lessonry-mqttsub: cannot start connecting\n");
        MQTTAsync_destroy(&session.client);
        return 1;
    }

    int signal = 0;
    sigwait(&ending, &signal);

    if (MQTTAsync_isConnected(session.client)) {
        MQTTAsync_disconnectOptions disconnect = MQTTAsync_disconnectOptions_initializer;
        disconnect.timeout = 1000;
        MQTTAsync_disconnect(session.client, &disconnect);
    }
    MQTTAsync_destroy(&session.client);
    std::fflush(stdout);
    return g_failed.load();
}
