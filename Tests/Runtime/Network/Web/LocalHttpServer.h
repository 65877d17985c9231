#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the web-request tests: one thread accepts, one thread per
// connection answers one request and closes. Each path has a scripted answer (see the .cpp); the
// server keeps what it received so tests can check the request line, headers and body.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReceivedHttpRequest
{
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
};

class LocalHttpServer
{
public:
    // The connection's socket and the request; writes the whole answer.
    using Handler = std::function<void(int socket, const ReceivedHttpRequest& request, LocalHttpServer& server)>;

    LocalHttpServer();
    ~LocalHttpServer();

    void Route(const std::string& path, Handler handler);
    std::string Url(const std::string& path) const;
    uint16_t Port() const { return m_Port; }

    std::vector<ReceivedHttpRequest> Received();
    // For stalling handlers: waits until Release() or the server stops; true when released.
    bool WaitUntilReleased(int timeoutMs);
    void Release();
    bool Stopping() const { return m_Stopping.load(); }

    // Answer helpers.
    static void SendAll(int socket, const std::string& bytes);
    static void Respond(int socket, int status, const std::string& reason, const std::string& body,
                        const std::string& extraHeaders = "");

private:
    void AcceptLoop();
    void Serve(int socket);

    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_AcceptThread;
    std::mutex m_Mutex;
    std::condition_variable m_Released;
    bool m_IsReleased = false;
    std::vector<std::thread> m_Connections;
    std::map<std::string, Handler> m_Routes;
    std::vector<ReceivedHttpRequest> m_Received;
};
