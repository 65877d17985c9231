// The transfer pump beside libcurl's multi interface driven directly (what the curl tool does for
// parallel transfers in one process): 100 concurrent 1 MB downloads from a server on 127.0.0.1, the
// pump's per-frame cost with nothing to do and with stalled transfers, and the allocations a request
// makes (the receive buffer once, at the announced length).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Tests/Runtime/Network/Web/LocalHttpServer.h"

namespace
{
// An iteration moves 100 times 1,048,576 bytes, which is 104,857,600. Both download benchmarks
// check their total against this product, so lost data cannot pass for speed.
constexpr int kConcurrentDownloads = 100;
constexpr size_t kDownloadSize = 1 << 20;

LocalHttpServer& BenchmarkServer()
{
    // Built on first use and never deleted, so one server answers all benchmarks here until the
    // process ends.
    static LocalHttpServer* server = [] {
        auto* made = new LocalHttpServer();
        static const std::string body(kDownloadSize, 'z');
        made->Route("/mb", [](int socket, const ReceivedHttpRequest&, LocalHttpServer&) {
            LocalHttpServer::Respond(socket, 200, "OK", body);
        });
        made->Route("/stall", [](int socket, const ReceivedHttpRequest&, LocalHttpServer& server) {
            // Announces 100 bytes but sends none of them, which leaves the request open with its
            // headers received and its body outstanding.
            LocalHttpServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
            server.WaitUntilReleased(600000);
        });
        return made;
    }();
    return *server;
}

void BM_WWW_ConcurrentDownloads(benchmark::State& state)
{
    const std::string url = BenchmarkServer().Url("/mb");
    uint64_t received = 0;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t allocationsBefore = GetLabelAllocationCount(kMemWebRequest);
        std::vector<WWW*> requests;
        for (int i = 0; i < kConcurrentDownloads; ++i)
            requests.push_back(WWW::Create(url.c_str(), nullptr, -1, {}));
        size_t done = 0;
        while (done < requests.size())
        {
            PumpWebTransfers();
            // Counted afresh on each pass, because a finished request is asked again next time and
            // would otherwise be added twice.
            done = 0;
            for (WWW* request : requests)
                done += request->IsDone() ? 1 : 0;
        }
        allocations += GetLabelAllocationCount(kMemWebRequest) - allocationsBefore;
        for (WWW* request : requests)
        {
            received += request->GetSize();
            benchmark::DoNotOptimize(request->GetData()[kDownloadSize - 1]);
            request->Release();
        }
    }
    if (received != uint64_t(state.iterations()) * kConcurrentDownloads * kDownloadSize)
        state.SkipWithError("a download came back short");
    state.SetBytesProcessed(int64_t(received));
    // Averages over the requests: 300 allocations in 3 iterations of 100 downloads give 1.
    state.counters["allocs_per_request"] =
        double(allocations) / double(state.iterations() * kConcurrentDownloads);
}
// Wall-clock time is used because the server's work and the waiting for it would be missing from
// this thread's CPU time.
BENCHMARK(BM_WWW_ConcurrentDownloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// libcurl treats a return value other than the number of bytes offered as a write error and ends
// the transfer, so the full product is returned.
size_t AppendToBuffer(char* bytes, size_t size, size_t count, void* userData)
{
    static_cast<std::string*>(userData)->append(bytes, size * count);
    return size * count;
}

void BM_CurlMulti_ConcurrentDownloads(benchmark::State& state)
{
    const std::string url = BenchmarkServer().Url("/mb");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    uint64_t received = 0;
    for (auto _ : state)
    {
        // Created at full size because each handle keeps the address of its string, and growing
        // the vector later would move the strings.
        std::vector<std::string> bodies(kConcurrentDownloads);
        std::vector<CURL*> handles;
        for (int i = 0; i < kConcurrentDownloads; ++i)
        {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToBuffer);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[size_t(i)]);
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        // Starts at 1 to enter the loop; curl_multi_perform then stores the number of unfinished
        // transfers.
        int running = 1;
        while (running > 0)
        {
            curl_multi_perform(multi, &running);
            // Sleeps until a socket is ready, for at most 100 ms, and is skipped once nothing is
            // left to wait for.
            if (running > 0)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        for (CURL* easy : handles)
        {
            // A handle has to leave the multi handle before it is cleaned up. The multi handle
            // itself goes last, after the loop.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        for (const std::string& body : bodies)
        {
            received += body.size();
            benchmark::DoNotOptimize(body.data());
        }
    }
    curl_multi_cleanup(multi);
    if (received != uint64_t(state.iterations()) * kConcurrentDownloads * kDownloadSize)
        state.SkipWithError("a download came back short");
    state.SetBytesProcessed(int64_t(received));
}
BENCHMARK(BM_CurlMulti_ConcurrentDownloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The frame's pump with no request alive, and with stalled requests waiting for bytes.
void BM_WWW_PumpIdle(benchmark::State& state)
{
    const std::string url = BenchmarkServer().Url("/stall");
    std::vector<WWW*> stalled;
    // The argument is the number of stalled requests, 0 or 10. With 0 the timed loop measures the
    // pump with nothing to do.
    for (int i = 0; i < state.range(0); ++i)
        stalled.push_back(WWW::Create(url.c_str(), nullptr, -1, {}));
    // Let the stalled ones connect and receive their headers first.
    for (int i = 0; i < 200; ++i)
        PumpWebTransfers();
    for (auto _ : state)
    {
        PumpWebTransfers();
        benchmark::ClobberMemory();
    }
    for (WWW* request : stalled)
        request->Release();
    // Gives the pump one more turn after the requests are released, outside the timed loop.
    PumpWebTransfers();
}
BENCHMARK(BM_WWW_PumpIdle)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);
} // namespace
