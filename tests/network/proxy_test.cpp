// The fetch goes through the proxy that the system names for the manifest's address: on Linux
// through a real proxy server (tinyproxy) started here on 127.0.0.1 and named by https_proxy; on
// Windows (under Wine) the user's Internet settings are written into the registry and the proxy
// chosen for them is read back.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <string>

#include "network/https_fetch.h"
#include "network/system_proxy.h"
#include "tests/network/test_certificates.h"
#include "tests/network/test_web_server.h"
#include "tests/network/while_serving.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <vector>
#else
#include <QProcess>
#include <QSslServer>
#include <QTcpSocket>
#include <thread>

#include "tests/support/scoped_env.h"
#endif

namespace tessaroll::network {
namespace {

using namespace std::chrono_literals;
using testing::test_certificates;
using testing::TestWebServer;
using testing::while_serving;

#ifndef _WIN32

const QByteArray MANIFEST_PATH = "/velmora-software/Tessaroll/update.json";
const QByteArray MANIFEST = R"({"version": "2026.9"})";

HttpsOptions trusting_test_ca() {
  HttpsOptions options;
  options.extra_ca_pem = test_certificates().ca.toPem().toStdString();
  return options;
}

// A proxy server on 127.0.0.1 with its output in a temporary folder as its log: tinyproxy (HTTP,
// `extra` added to its configuration), microsocks (SOCKS5) or danted (SOCKS4 and SOCKS5). On a
// port that is free now, or on `port`; listening() says whether it came up.
class LocalProxy {
 public:
  enum class Kind { tinyproxy, microsocks, dante };

  explicit LocalProxy(Kind kind = Kind::tinyproxy, const std::string& extra = {}, quint16 port = 0)
      : port_(port) {
    if (port_ == 0) {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost);
      port_ = probe.serverPort();
    }
    const std::string port_text = std::to_string(port_);
    QString program;
    QStringList arguments;
    switch (kind) {
      case Kind::tinyproxy:
        program = QStringLiteral("tinyproxy");
        arguments = {QStringLiteral("-d"), QStringLiteral("-c"),
                     config("tinyproxy.conf", "Port " + port_text +
                                                  "\nListen 127.0.0.1\nTimeout 30\nLogLevel "
                                                  "Info\nMaxClients 20\nAllow 127.0.0.1\n" +
                                                  extra)};
        break;
      case Kind::microsocks:
        program = QStringLiteral("microsocks");
        arguments = {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::fromStdString(port_text)};
        break;
      case Kind::dante:
        program = QStringLiteral("danted");
        arguments = {QStringLiteral("-N"), QStringLiteral("1"), QStringLiteral("-f"),
                     config("danted.conf",
                            "logoutput: stderr\ninternal: 127.0.0.1 port = " + port_text +
                                "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                                "user.privileged: root\nuser.unprivileged: nobody\n"
                                "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 log: connect }\n")};
        break;
    }
    log_ = temp_.path() / "proxy.log";
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(QString::fromStdString(log_.string()));
    process_.start(program, arguments);
    if (!process_.waitForStarted(5000)) {
      return;
    }
    for (int tries = 0; tries < 100 && !listening_; ++tries) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, port_);
      listening_ = socket.waitForConnected(100);
      if (!listening_) {
        std::this_thread::sleep_for(50ms);
      }
    }
    // Another program on a fixed port answers too; a proxy that could not take it has ended.
    listening_ = listening_ && !process_.waitForFinished(200);
  }

  ~LocalProxy() {
    process_.kill();
    process_.waitForFinished(5000);
  }

  LocalProxy(const LocalProxy&) = delete;
  LocalProxy& operator=(const LocalProxy&) = delete;

  bool listening() const { return listening_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return "http://" + address(); }
  quint16 port() const { return port_; }
  std::string log() const { return testing::read_file(log_); }

 private:
  QString config(const char* name, const std::string& text) {
    return QString::fromStdString(temp_.write(name, text).string());
  }

  testing::TempFolder temp_;
  std::filesystem::path log_;
  QProcess process_;
  quint16 port_;
  bool listening_ = false;
};

// An HTTPS proxy: TLS on 127.0.0.1 with the test authority's certificate for "localhost", each
// connection passed on in plain text to an HTTP proxy. It serves while the test's thread runs
// its event loop (while_serving).
class TlsFront {
 public:
  explicit TlsFront(quint16 target) {
    server_.setSslConfiguration(testing::server_configuration(test_certificates().localhost));
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this, target] {
      while (QTcpSocket* client = server_.nextPendingConnection()) {
        auto* const upstream = new QTcpSocket(client);
        upstream->connectToHost(QHostAddress::LocalHost, target);
        QObject::connect(client, &QTcpSocket::readyRead, upstream,
                         [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }

  std::string url() const { return "https://localhost:" + std::to_string(server_.serverPort()); }

 private:
  QSslServer server_;
};

class ProxyTest : public ::testing::Test {
 protected:
  ProxyTest() {
    // Only what each test sets names a proxy.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      env.unset(name);
    }
    server.routes[MANIFEST_PATH] = {200, MANIFEST};
  }

  // The program's fetch, with the test authority trusted, while the server answers.
  HttpsResponse fetch(const HttpsOptions& options = trusting_test_ca()) {
    const std::string url = server.url(MANIFEST_PATH).toStdString();
    return while_serving([&] { return https_get(url, options); });
  }

  std::string connect_line() const {
    return "CONNECT localhost:" + std::to_string(QUrl(server.url("/")).port());
  }

  testing::ScopedEnv env;
  TestWebServer server{testing::server_configuration(test_certificates().localhost)};
};

TEST_F(ProxyTest, TheManifestArrivesThroughTheSystemsProxy) {
  LocalProxy proxy;
  ASSERT_TRUE(proxy.listening()) << "tinyproxy did not start:\n" << proxy.log();
  env.set("https_proxy", proxy.url());
  EXPECT_EQ(system_proxy_for(server.url(MANIFEST_PATH).toStdString()).proxy, proxy.url());

  const HttpsResponse response = fetch();
  EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text;
  EXPECT_EQ(response.body, MANIFEST.toStdString());
  EXPECT_NE(proxy.log().find(connect_line()), std::string::npos) << proxy.log();
  EXPECT_EQ(server.requests.size(), 1U);
}

// Also for all_proxy, which curl's own rules for no_proxy apply to.
TEST_F(ProxyTest, AHostInNoProxyGoesDirect) {
  LocalProxy proxy;
  ASSERT_TRUE(proxy.listening()) << "tinyproxy did not start:\n" << proxy.log();
  for (const char* variable : {"https_proxy", "all_proxy"}) {
    SCOPED_TRACE(variable);
    testing::ScopedEnv names;
    names.set(variable, proxy.url()).set("no_proxy", "other.example,localhost");
    const SystemProxy chosen = system_proxy_for(server.url(MANIFEST_PATH).toStdString());
    EXPECT_TRUE(chosen.proxy.empty() || chosen.no_proxy == "other.example,localhost");

    const HttpsResponse response = fetch();
    EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text;
    EXPECT_EQ(response.body, MANIFEST.toStdString());
    EXPECT_EQ(proxy.log().find(connect_line()), std::string::npos) << proxy.log();
  }
}

// A proxy that cannot or will not carry the connection ends the fetch with a failure, within
// the time-out (shortened here), and the server is never reached.
TEST_F(ProxyTest, AProxyThatRefusesOrNeverAnswersIsAFailedFetch) {
  QTcpServer closed;  // a port on which nothing listens any more
  closed.listen(QHostAddress::LocalHost);
  const std::string nothing_listens = "http://127.0.0.1:" + std::to_string(closed.serverPort());
  closed.close();
  QTcpServer mute;  // takes the connection and never says a word
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
  const std::string never_answers = "http://127.0.0.1:" + std::to_string(mute.serverPort());
  LocalProxy only_port_443(LocalProxy::Kind::tinyproxy, "ConnectPort 443\n");
  LocalProxy with_password(LocalProxy::Kind::tinyproxy, "BasicAuth tessaroll secret\n");
  ASSERT_TRUE(only_port_443.listening() && with_password.listening());

  const struct {
    const char* what;
    std::string proxy;
    HttpsFailure failure;
  } cases[] = {
      {"nothing listens", nothing_listens, HttpsFailure::network},
      {"the proxy never answers", never_answers, HttpsFailure::timeout},
      {"the proxy refuses the tunnel (403)", only_port_443.url(), HttpsFailure::network},
      {"the proxy asks for credentials (407)", with_password.url(), HttpsFailure::network},
  };
  HttpsOptions options = trusting_test_ca();
  options.timeout = 1000ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.set("https_proxy", c.proxy);
    const auto start = std::chrono::steady_clock::now();
    const HttpsResponse response = fetch(options);
    EXPECT_EQ(response.failure, c.failure) << response.error_text;
    EXPECT_TRUE(response.body.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "far beyond the time-out";
  }
  EXPECT_TRUE(server.requests.empty());
  EXPECT_NE(only_port_443.log().find(connect_line()), std::string::npos);
  EXPECT_NE(with_password.log().find(connect_line()), std::string::npos);
}

// Each form in which curl and other programs take a proxy from the environment carries the
// fetch, to a real proxy whose log shows the connection to the server: the SOCKS forms (the proxy
// looking the name up, or not), an HTTPS proxy, the upper-case names, all_proxy, and a proxy
// named without its port (curl's default, 1080).
TEST_F(ProxyTest, EveryFormOfAProxyVariableCarriesTheFetch) {
  LocalProxy http;
  LocalProxy socks5(LocalProxy::Kind::microsocks);
  LocalProxy socks4(LocalProxy::Kind::dante);
  LocalProxy without_port(LocalProxy::Kind::tinyproxy, {}, 1080);
  TlsFront https(http.port());
  ASSERT_TRUE(http.listening()) << http.log();
  ASSERT_TRUE(socks5.listening()) << socks5.log();
  ASSERT_TRUE(socks4.listening()) << socks4.log();
  const std::string port = std::to_string(QUrl(server.url("/")).port());
  const struct {
    const char* variable;
    std::string value;
    const LocalProxy& proxy;
    std::string seen;  // in the proxy's log
  } cases[] = {
      {"https_proxy", "socks5h://" + socks5.address(), socks5, "connected to localhost:" + port},
      {"HTTPS_PROXY", "socks5://" + socks5.address(), socks5, "connected to 127.0.0.1:" + port},
      {"ALL_PROXY", "socks5h://" + socks5.address(), socks5, "connected to localhost:" + port},
      {"all_proxy", http.url(), http, connect_line()},
      {"https_proxy", "socks4://" + socks4.address(), socks4, "127.0.0.1." + port},
      {"https_proxy", https.url(), http, connect_line()},
      {"HTTPS_PROXY", "http://127.0.0.1", without_port, connect_line()},
  };
  const auto count = [](const std::string& log, const std::string& seen) {
    size_t found = 0;
    for (size_t at = log.find(seen); at != std::string::npos; at = log.find(seen, at + 1)) {
      ++found;
    }
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    if (!c.proxy.listening()) {
      GTEST_SKIP() << "port 1080 is taken here: the proxy named without a port was not tried";
    }
    testing::ScopedEnv variable;
    variable.set(c.variable, c.value);
    EXPECT_EQ(system_proxy_for(server.url(MANIFEST_PATH).toStdString()).proxy, c.value);
    const size_t before = count(c.proxy.log(), c.seen);
    const HttpsResponse response = fetch();
    EXPECT_EQ(response.failure, HttpsFailure::none) << response.error_text;
    EXPECT_EQ(response.body, MANIFEST.toStdString());
    EXPECT_GT(count(c.proxy.log(), c.seen), before) << c.proxy.log();
  }
}

// A configuration script that never arrives holds up neither the fetch nor the end of the
// program: the decision is given up after its limit and the fetch goes direct. The script's
// server takes the connection and never answers; the fetch runs in a child process (this
// program, as "--fetch-and-end") against that server, which never answers the handshake either,
// so the fetch ends by its time-out while the decision given up on still waits for the script.
TEST_F(ProxyTest, AConfigurationScriptThatNeverArrivesHoldsNothingUp) {
  QTcpServer mute;
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
  const QString address = QStringLiteral("127.0.0.1:%1").arg(mute.serverPort());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("https_proxy"), "pac+http://" + address + "/proxy.pac");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--fetch-and-end"), "https://" + address + "/update.json"});
  ASSERT_TRUE(child.waitForStarted(5000));
  // Far longer than the decision's limit and the fetch's time-out together.
  const bool ended = child.waitForFinished(60000);
  if (!ended) {
    child.kill();
    child.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "the program waited for the configuration script";
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << "the fetch must go direct and end by its time-out";
}

#else  // _WIN32

constexpr const wchar_t* INTERNET_SETTINGS =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const wchar_t* CONNECTIONS =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The user's proxy settings as the Internet options dialog writes them: the binary
// DefaultConnectionSettings of the connections key, and the older single values beside it. The
// values that were there before come back when the object goes.
class ScopedInternetSettings {
 public:
  struct Settings {
    bool use_proxy = false;
    std::string proxy;   // "host:port" or "http=a:80;https=b:443"
    std::string bypass;  // "<local>;*.example.com"
    std::string script;  // the URL of an automatic configuration script
  };

  explicit ScopedInternetSettings(const Settings& settings) {
    // Flags of DefaultConnectionSettings: direct, named proxy, configuration script.
    const std::uint32_t flags =
        1U | (settings.use_proxy ? 2U : 0U) | (settings.script.empty() ? 0U : 4U);
    std::vector<BYTE> blob;
    const auto add_number = [&blob](std::uint32_t number) {
      for (int i = 0; i < 4; ++i) {
        blob.push_back(static_cast<BYTE>(number >> (8 * i)));
      }
    };
    const auto add_text = [&](const std::string& text) {
      add_number(static_cast<std::uint32_t>(text.size()));
      blob.insert(blob.end(), text.begin(), text.end());
    };
    add_number(0x46);  // the format's version
    add_number(++counter_);
    add_number(flags);
    add_text(settings.proxy);
    add_text(settings.bypass);
    add_text(settings.script);
    blob.resize(blob.size() + 32, 0);  // the last detection's results: none
    set(CONNECTIONS, L"DefaultConnectionSettings", REG_BINARY, blob);
    set(INTERNET_SETTINGS, L"ProxyEnable", REG_DWORD,
        {settings.use_proxy ? BYTE{1} : BYTE{0}, 0, 0, 0});
    set(INTERNET_SETTINGS, L"ProxyServer", REG_SZ, wide_bytes(settings.proxy));
    set(INTERNET_SETTINGS, L"ProxyOverride", REG_SZ, wide_bytes(settings.bypass));
    if (!settings.script.empty()) {
      set(INTERNET_SETTINGS, L"AutoConfigURL", REG_SZ, wide_bytes(settings.script));
    }
  }

  ~ScopedInternetSettings() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, it->key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        continue;
      }
      if (it->existed) {
        RegSetValueExW(key, it->name, 0, it->type, it->data.data(),
                       static_cast<DWORD>(it->data.size()));
      } else {
        RegDeleteValueW(key, it->name);
      }
      RegCloseKey(key);
    }
  }

  ScopedInternetSettings(const ScopedInternetSettings&) = delete;
  ScopedInternetSettings& operator=(const ScopedInternetSettings&) = delete;

 private:
  struct Saved {
    const wchar_t* key;
    const wchar_t* name;
    bool existed;
    DWORD type;
    std::vector<BYTE> data;
  };

  static std::vector<BYTE> wide_bytes(const std::string& ascii) {
    std::vector<BYTE> bytes;
    for (const char c : ascii) {
      bytes.push_back(static_cast<BYTE>(c));
      bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
  }

  void set(const wchar_t* key_name, const wchar_t* name, DWORD type,
           const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_name, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    Saved saved{key_name, name, false, 0, std::vector<BYTE>(64 * 1024)};
    DWORD size = static_cast<DWORD>(saved.data.size());
    saved.existed = RegQueryValueExW(key, name, nullptr, &saved.type, saved.data.data(), &size) ==
                    ERROR_SUCCESS;
    saved.data.resize(saved.existed ? size : 0);
    saved_.push_back(std::move(saved));
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static inline std::uint32_t counter_ = 100;
  std::vector<Saved> saved_;
};

const std::string MANIFEST_URL =
    "https://www.velmora-software.example/velmora-software/Tessaroll/update.json";

TEST(WindowsProxyTest, TheUsersInternetSettingsNameTheProxy) {
  const struct {
    const char* what;
    ScopedInternetSettings::Settings settings;
    std::string proxy;
  } cases[] = {
      {"one proxy for every scheme", {true, "127.0.0.1:3128", "", ""}, "http://127.0.0.1:3128"},
      {"a proxy for each scheme",
       {true, "http=127.0.0.1:3128;https=127.0.0.1:3129", "<local>", ""},
       "http://127.0.0.1:3129"},
      {"the host is on the bypass list",
       {true, "127.0.0.1:3128", "<local>;*.velmora-software.example", ""},
       ""},
      {"the proxy is switched off", {false, "127.0.0.1:3128", "", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedInternetSettings settings(c.settings);
    EXPECT_EQ(system_proxy_for(MANIFEST_URL).proxy, c.proxy);
  }
}

// An automatic configuration script, served by a plain HTTP server here, decides.
TEST(WindowsProxyTest, AnAutomaticConfigurationScriptDecides) {
  TestWebServer scripts(std::nullopt);
  scripts.routes["/proxy.pac"] = {
      200,
      "function FindProxyForURL(url, host) {\n"
      "  if (dnsDomainIs(host, \".velmora-software.example\")) return \"PROXY 127.0.0.1:3131\";\n"
      "  return \"DIRECT\";\n"
      "}\n",
      {{"Content-Type", "application/x-ns-proxy-autoconfig"}}};
  const ScopedInternetSettings settings({false, "", "", scripts.url("/proxy.pac").toStdString()});
  const std::string proxy = while_serving([] { return system_proxy_for(MANIFEST_URL).proxy; });
  if (scripts.requests.empty()) {
    GTEST_SKIP() << "WinHTTP did not fetch the configuration script here";
  }
  EXPECT_EQ(proxy, "http://127.0.0.1:3131");
  EXPECT_EQ(while_serving([] { return system_proxy_for("https://other.example/").proxy; }), "");
}

// A configuration script that never arrives: WinHTTP would wait 5 seconds for each step and then
// take the manual proxy; the whole decision is given up before that, and the fetch goes direct.
TEST(WindowsProxyTest, AConfigurationScriptThatNeverArrivesMeansNoProxy) {
  QTcpServer mute;  // takes the connection and never answers
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
  const ScopedInternetSettings settings(
      {true, "127.0.0.1:3128", "",
       "http://127.0.0.1:" + std::to_string(mute.serverPort()) + "/proxy.pac"});
  EXPECT_EQ(system_proxy_for(MANIFEST_URL).proxy, "");
}

#endif

}  // namespace
}  // namespace tessaroll::network
