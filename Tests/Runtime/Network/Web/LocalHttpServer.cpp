/*
 * Accepts loopback connections and answers each on its own thread with the handler registered for
 * the request's path. The constructor binds a free port and starts the accept thread; that thread
 * starts a Serve thread per connection, which reads the request, records it and runs the handler.
 * One mutex guards the routes, the recorded requests, the connection list and the release flag,
 * and it is never held while a handler runs. A handler may stall in WaitUntilReleased until the
 * test calls Release, and the destructor releases such handlers before it joins their threads.
 */
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace
{
// Reads one request with its body. Returns false if the peer closes or an error comes before the
// request is complete.
bool ReadHttpRequest(int socket, ReceivedHttpRequest& request)
{
    std::string data;
    char buffer[4096];
    size_t headerEnd;
    // The search covers all data so far, so a blank line split over two reads is still found.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    {
        const ssize_t got = recv(socket, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(got));
    }
    const std::string head = data.substr(0, headerEnd);
    // The last read may already hold the start of the body, which has to be kept.
    std::string rest = data.substr(headerEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space = requestLine.find(' ');
    request.method = requestLine.substr(0, space);
    // For "POST /HWStats.cgi HTTP/1.1" the spaces are at 4 and 17, so 12 characters are taken from
    // index 5.
    request.path = requestLine.substr(space + 1, requestLine.find(' ', space + 1) - space - 1);
    while (lineEnd != std::string::npos)
    {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive; lower-casing gives tests one key to look up. The
        // lambda takes unsigned char because tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[name] = value;
    }
    // Without a Content-Length the body is taken as empty.
    size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
        length = std::stoul(it->second);
    while (rest.size() < length)
    {
        const ssize_t got = recv(socket, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return false;
        rest.append(buffer, static_cast<size_t>(got));
    }
    request.body = rest.substr(0, length);
    return true;
}
} // namespace

LocalHttpServer::LocalHttpServer()
{
    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, and getsockname below reads back which it was.
    address.sin_port = 0;
    bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    // Listening starts before the constructor returns, so a client can connect at once, even if
    // the accept thread has not yet run.
    listen(m_Listener, 256);
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Set before Release, so a handler woken by it gets false from WaitUntilReleased and does not
    // go on with its answer.
    m_Stopping = true;
    Release();
    // Wakes the accept thread blocked in accept, which then fails and ends the loop.
    shutdown(m_Listener, SHUT_RDWR);
    close(m_Listener);
    // Joined before the list is taken, so no connection can be added afterwards.
    m_AcceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Moved out under the lock but joined outside it: Serve needs the same mutex, and joining
        // while holding it would deadlock.
        connections.swap(m_Connections);
    }
    for (std::thread& connection : connections)
        connection.join();
}

void LocalHttpServer::Route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = std::move(handler);
}

std::string LocalHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

// Returns a copy, since connection threads may append while the test reads.
std::vector<ReceivedHttpRequest> LocalHttpServer::Received()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Received;
}

// The flag is not reset, so a wait that begins after Release returns at once. A timeout or a
// stopping server gives false.
bool LocalHttpServer::WaitUntilReleased(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Released.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_IsReleased; });
    return m_IsReleased && !m_Stopping;
}

void LocalHttpServer::Release()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_IsReleased = true;
    m_Released.notify_all();
}

void LocalHttpServer::SendAll(int socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a vanished
        // client an error return instead of a SIGPIPE that would end the test process.
        const ssize_t wrote = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return;
        sent += static_cast<size_t>(wrote);
    }
}

void LocalHttpServer::Respond(int socket, int status, const std::string& reason, const std::string& body,
                              const std::string& extraHeaders)
{
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    // The blank line follows extraHeaders directly, so each extra header must bring its own line
    // ending.
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    answer += body;
    SendAll(socket, answer);
}

void LocalHttpServer::AcceptLoop()
{
    while (!m_Stopping)
    {
        const int connection = accept(m_Listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Connections.emplace_back([this, connection] { Serve(connection); });
    }
}

void LocalHttpServer::Serve(int socket)
{
    ReceivedHttpRequest request;
    if (ReadHttpRequest(socket, request))
    {
        // Copied under the lock and called after it is dropped, because a handler may call
        // Received or WaitUntilReleased, which lock the same mutex.
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Received.push_back(request);
            // Routes ignore the query: "/a?x=1" finds the handler for "/a". The recorded path
            // keeps it.
            const std::string path = request.path.substr(0, request.path.find('?'));
            if (auto it = m_Routes.find(path); it != m_Routes.end())
                handler = it->second;
        }
        if (handler)
            handler(socket, request, *this);
        else
            Respond(socket, 404, "Not Found", "");
    }
    shutdown(socket, SHUT_WR);
    // Let the client read everything before the socket goes.
    char drain[256];
    pollfd waitFor{socket, POLLIN, 0};
    // Closing with unread input can reset the connection and lose the answer on its way. Each
    // round waits at most 200 ms, so an idle client does not hold the thread for long.
    while (poll(&waitFor, 1, 200) > 0 && recv(socket, drain, sizeof(drain), 0) > 0)
    {
    }
    close(socket);
}
