/*
 * Serves HTTPS on a loopback port with a key and certificate made in the constructor, which also
 * writes the certificate to a temporary file for clients to trust. A single thread accepts a
 * connection, completes the TLS handshake, reads the request head, records it and sends back the
 * string the handler returns. Only the recorded requests are shared under the mutex. The
 * destructor stops that thread before it frees the TLS context and removes the file.
 */
#include "Tests/Runtime/Network/Web/LocalHttpsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace
{
// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension is freed here; -1 appends it.
void AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A P-256 key and a one-day certificate for 127.0.0.1 signed with it.
X509* MakeSelfSignedCertificate(EVP_PKEY* key)
{
    X509* certificate = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting a minute in the past keeps the certificate valid if the clocks compared differ
    // slightly.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 60 * 60);
    X509_set_pubkey(certificate, key);
    // Points into the certificate, so the entry is added in place and the name is not freed.
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equal to subject marks the certificate as self-signed.
    X509_set_issuer_name(certificate, name);
    AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    // A client that connects to an IP address checks it against an IP entry here, not a DNS name.
    AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
    // Comes last: the signature covers all the fields above, and a later change would invalidate
    // it.
    X509_sign(certificate, key, EVP_sha256());
    return certificate;
}

// Reads up to the blank line that ends the headers. Whatever follows is dropped, so the body of a
// recorded request stays empty.
bool ReadRequestHead(SSL* ssl, ReceivedHttpRequest& request)
{
    std::string data;
    char buffer[4096];
    size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
    {
        const int got = SSL_read(ssl, buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(got));
    }
    const std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space = requestLine.find(' ');
    request.method = requestLine.substr(0, space);
    request.path = requestLine.substr(space + 1, requestLine.find(' ', space + 1) - space - 1);
    // Begins at the end of the request line. The last header has no line break after it in head,
    // so it is taken to the end and the loop stops.
    while (lineEnd != std::string::npos)
    {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string field = line.substr(0, colon);
        std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[field] = value;
    }
    return true;
}
} // namespace

LocalHttpsServer::LocalHttpsServer(Handler handler) : m_Handler(std::move(handler))
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = MakeSelfSignedCertificate(key);
    m_Context = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, which is why both can be
    // freed below.
    SSL_CTX_use_certificate(m_Context, certificate);
    SSL_CTX_use_PrivateKey(m_Context, key);

    char path[] = "/tmp/zentu-https-test-XXXXXX";
    const int file = mkstemp(path);
    m_CertificateFile = path;
    // fdopen takes over the descriptor, so fclose closes it too.
    if (FILE* out = fdopen(file, "w"))
    {
        PEM_write_X509(out, certificate);
        fclose(out);
    }
    X509_free(certificate);
    EVP_PKEY_free(key);

    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero from the initialiser, so the system picks one, read back by getsockname.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    listen(m_Listener, 16);
    // Started last, since the thread uses the context, the handler and the listener as soon as a
    // client connects.
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

LocalHttpsServer::~LocalHttpsServer()
{
    m_Stopping = true;
    // Makes a blocked accept return, so that the join can finish.
    shutdown(m_Listener, SHUT_RDWR);
    close(m_Listener);
    // Connections are served on this same thread, so the join also waits for an exchange in
    // progress. Only then is the context free of users.
    m_AcceptThread.join();
    SSL_CTX_free(m_Context);
    std::remove(m_CertificateFile.c_str());
}

std::string LocalHttpsServer::Url(const std::string& path, const std::string& userInfo) const
{
    return "https://" + (userInfo.empty() ? "" : userInfo + "@") + "127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<ReceivedHttpRequest> LocalHttpsServer::Received()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Received;
}

void LocalHttpsServer::AcceptLoop()
{
    while (!m_Stopping)
    {
        const int connection = accept(m_Listener, nullptr, nullptr);
        if (connection < 0)
            return;
        Serve(connection);
    }
}

// A failed handshake or an incomplete head leaves no record and gets no answer; the cleanup below
// runs in either case.
void LocalHttpsServer::Serve(int socket)
{
    SSL* ssl = SSL_new(m_Context);
    SSL_set_fd(ssl, socket);
    ReceivedHttpRequest request;
    if (SSL_accept(ssl) == 1 && ReadRequestHead(ssl, request))
    {
        {
            // Held only for the append, so the handler can call Received without deadlock.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Received.push_back(request);
        }
        // Runs on the server's thread, so state the handler shares with the test needs its own
        // synchronisation.
        const std::string answer = m_Handler(request);
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        // Sends the TLS close notice, by which the client can tell a complete answer from one cut
        // short.
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    // OpenSSL keeps its errors in a queue per thread. The next connection uses this thread too,
    // and an old error could be mistaken for its own.
    ERR_clear_error();
    // SSL_set_fd does not hand over ownership of the socket, so SSL_free leaves it open.
    close(socket);
}
