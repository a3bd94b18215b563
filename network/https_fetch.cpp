// libcurl does the HTTP: the head, the framing of the body, transfer codings, redirects, happy
// eyeballs over all the host's addresses, proxies and TLS. What is ours is the bounds that
// libcurl 7.88 does not keep on its own: the head and the body caps, each wait for data measured
// from the last piece that curl handed over (curl's low-speed limit averages over whole seconds
// instead), no credentials even where a redirect names some, and the checks of the head that
// curl lets through (see header_line). A chunked body's framing is curl's alone: it discards
// chunk extensions without keeping them and bounds chunk sizes, and the body cap and the total
// limit bound the rest.
#include "network/https_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/version.h"
#include "network/system_proxy.h"

namespace tessaroll::network {

namespace {

using Clock = std::chrono::steady_clock;

// Browsers give up after 20 redirects too.
constexpr long MAX_REDIRECTS = 20;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The scheme of `url` in lower case, or empty when it is no URL with a host.
std::string scheme_with_host(const char* url) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) {
    return {};
  }
  char* scheme = nullptr;
  char* host = nullptr;
  std::string result;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && *host != '\0') {
    result = scheme;
  }
  curl_free(scheme);
  curl_free(host);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// One exchange: the state that curl's callbacks share.
class Exchange {
 public:
  explicit Exchange(const HttpsOptions& options) : options_(options) {}

  HttpsResponse run(const std::string& url);

 private:
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    return static_cast<Exchange*>(self)->header_line(std::string_view(data, size * count));
  }
  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    return static_cast<Exchange*>(self)->body_data(std::string_view(data, size * count));
  }
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(self)->silent_too_long() ? 1 : 0;
  }
  // A new connection: establishing it is bounded by curl's connect time-out, not by ours.
  static int on_socket(void* self, curl_socket_t, curlsocktype) {
    static_cast<Exchange*>(self)->waiting_ = false;
    return CURL_SOCKOPT_OK;
  }
  // The connection stands and the request goes out: from now on the server is waited for.
  static int on_request(void* self, char*, char*, int, int) {
    auto* const exchange = static_cast<Exchange*>(self);
    exchange->waiting_ = true;
    exchange->last_piece_ = Clock::now();
    return CURL_PREREQFUNC_OK;
  }

  // Each line of a response head (status line, header field, the empty line at its end, and
  // those of the trailer). Returning less than the line's size aborts the exchange.
  size_t header_line(std::string_view line) {
    last_piece_ = Clock::now();
    if (own_failure_ != HttpsFailure::none) {
      return 0;
    }
    head_bytes_ += static_cast<std::int64_t>(line.size());
    if (head_bytes_ > options_.max_head_bytes) {
      return fail(HttpsFailure::too_large, "the response head is larger than allowed");
    }
    if (line.starts_with("HTTP/")) {  // a new response, interim or final
      content_length_.reset();
      head_ended_ = false;
    } else if (line == "\r\n" || line == "\n") {
      head_ended_ = true;
    } else if (starts_with_ignoring_case(line, "content-length:")) {
      // RFC 9112 6.3: a length that is not one decimal number is an unrecoverable error; curl
      // 7.88 would read "5x" as 5 and take the last of several lengths that differ.
      const std::string_view value = trimmed(line.substr(15));
      const bool digits =
          !value.empty() && value.size() <= 18 &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits || (content_length_ && *content_length_ != value)) {
        return fail(HttpsFailure::network, "Content-Length is not one number");
      }
      content_length_ = std::string(value);
    }
    return line.size();
  }

  size_t body_data(std::string_view data) {
    last_piece_ = Clock::now();
    if (own_failure_ != HttpsFailure::none) {
      return 0;
    }
    if (static_cast<std::int64_t>(response_.body.size() + data.size()) > options_.max_body_bytes) {
      return fail(HttpsFailure::too_large, "the body is larger than allowed");
    }
    response_.body.append(data);
    return data.size();
  }

  // The progress callback runs at least once a second while curl waits, so a wait ends within
  // a second after its time-out, and never before it.
  bool silent_too_long() {
    if (own_failure_ != HttpsFailure::none) {
      return true;
    }
    if (waiting_ && Clock::now() - last_piece_ > options_.timeout) {
      fail(HttpsFailure::timeout, "no data within the time-out");
      return true;
    }
    return false;
  }

  size_t fail(HttpsFailure failure, const char* what) {
    if (own_failure_ == HttpsFailure::none) {
      own_failure_ = failure;
      own_error_ = what;
    }
    return 0;
  }

  HttpsFailure failure_of(CURLcode code, CURL* easy) const;

  const HttpsOptions& options_;
  HttpsResponse response_;
  bool waiting_ = false;  // whether a request is out and its answer awaited
  Clock::time_point last_piece_ = Clock::now();
  std::int64_t head_bytes_ = 0;
  std::optional<std::string> content_length_;  // of the response whose head arrives
  bool head_ended_ = false;                    // whether that head has come to its end
  HttpsFailure own_failure_ = HttpsFailure::none;
  std::string own_error_;
  // curl writes its error text here until curl_easy_cleanup, which runs before the exchange ends.
  char error_[CURL_ERROR_SIZE] = "";
};

HttpsFailure Exchange::failure_of(CURLcode code, CURL* easy) const {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpsFailure::timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpsFailure::tls;
    // curl's own bound on a single header line (100 KiB) says so; memory that really ran out
    // is as much a failure of the fetch.
    case CURLE_OUT_OF_MEMORY:
      return HttpsFailure::too_large;
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // Also a response in HTTP/0.9; a refused redirect leaves its target as the URL.
      char* effective = nullptr;
      curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
      return effective && scheme_with_host(effective) == "http" ? HttpsFailure::insecure_redirect
                                                                : HttpsFailure::network;
    }
    default:
      return HttpsFailure::network;
  }
}

HttpsResponse Exchange::run(const std::string& url) {
  if (scheme_with_host(url.c_str()) != "https") {
    response_.failure = HttpsFailure::not_https;
    response_.error_text = "no https URL";
    return std::move(response_);
  }
  initialise_curl_once();
  const std::unique_ptr<CURL, EasyDeleter> owned(curl_easy_init());
  CURL* const easy = owned.get();
  if (!easy) {
    response_.failure = HttpsFailure::network;
    response_.error_text = "curl_easy_init failed";
    return std::move(response_);
  }
  const std::string user_agent = "Tessaroll/" + std::string(VERSION);
  const SystemProxy proxy =
      options_.proxy ? SystemProxy{*options_.proxy, ""} : system_proxy_for(url);
  std::unique_ptr<curl_slist, ListDeleter> resolve;
  for (const std::string& entry : options_.resolve) {
    curl_slist* const longer = curl_slist_append(resolve.get(), entry.c_str());
    if (longer) {
      (void)resolve.release();
      resolve.reset(longer);
    }
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The end of the program never waits for a name lookup that hangs.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
  // No credentials ever, not even those that a redirect's target or a proxy setting names.
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
  curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NONE));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Schannel: a revoked certificate fails, an unreachable revocation list does not.
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_OPTIONS,
                   static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  curl_blob ca{};
  if (!options_.extra_ca_pem.empty()) {
    ca.data = const_cast<char*>(options_.extra_ca_pem.data());
    ca.len = options_.extra_ca_pem.size();
    ca.flags = CURL_BLOB_COPY;
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &ca);
    curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &ca);  // an HTTPS proxy's too
  }
  // The proxy decided here, for curl not to read the environment on its own: an empty text
  // means a direct connection.
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (resolve) {
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve.get());
  }

  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_limit.count()));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Exchange::on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Exchange::on_socket);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Exchange::on_request);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);

  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  response_.status = static_cast<int>(status);
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);

  if (own_failure_ != HttpsFailure::none) {
    response_.failure = own_failure_;
    response_.error_text = own_error_;
  } else if (code != CURLE_OK) {
    response_.failure = failure_of(code, easy);
    response_.error_text = *error_ ? error_ : curl_easy_strerror(code);
  } else if (!head_ended_) {
    // curl 7.88 takes a connection that closes in the middle of a head for an empty response.
    response_.failure = HttpsFailure::network;
    response_.error_text = "the response head was cut off";
  } else if (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) {
    // curl takes "HTTP/2 200" as a status line even on an HTTP/1.1 connection.
    response_.failure = HttpsFailure::network;
    response_.error_text = "the response is not HTTP/1.x";
  } else if (status < 200 || status > 299) {
    response_.failure = HttpsFailure::status;
    response_.error_text = "final status outside 200 to 299";
  }
  if (response_.failure != HttpsFailure::none) {
    response_.body.clear();
  }
  return std::move(response_);
}

}  // namespace

HttpsResponse https_get(const std::string& url, const HttpsOptions& options) {
  Exchange exchange(options);
  return exchange.run(url);
}

update_check::Fetch https_fetch(HttpsOptions options) {
  return [options = std::move(options)](const std::string& url) -> std::optional<std::string> {
    HttpsResponse response = https_get(url, options);
    if (response.failure != HttpsFailure::none) {
      return std::nullopt;
    }
    return std::move(response.body);
  };
}

}  // namespace tessaroll::network
