#pragma once
// A small https server on 127.0.0.1 for the web-request tests, with a self-signed certificate for
// "127.0.0.1" made when the server starts (never a real network or a stored key). One thread accepts
// and answers one connection at a time; each request is answered by the handler and the connection
// closed. The certificate is written as PEM to a temporary file, which the client trusts explicitly.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Runtime/Network/Web/LocalHttpServer.h"

typedef struct ssl_ctx_st SSL_CTX;

class LocalHttpsServer
{
public:
    // The whole answer (status line, headers and body) to one request.
    using Handler = std::function<std::string(const ReceivedHttpRequest& request)>;

    explicit LocalHttpsServer(Handler handler);
    ~LocalHttpsServer();

    // userInfo ("user:password"), when given, goes before the host.
    std::string Url(const std::string& path, const std::string& userInfo = "") const;
    const std::string& CertificateFile() const { return m_CertificateFile; }
    std::vector<ReceivedHttpRequest> Received();

private:
    void AcceptLoop();
    void Serve(int socket);

    Handler m_Handler;
    SSL_CTX* m_Context = nullptr;
    std::string m_CertificateFile;
    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_AcceptThread;
    std::mutex m_Mutex;
    std::vector<ReceivedHttpRequest> m_Received;
};
