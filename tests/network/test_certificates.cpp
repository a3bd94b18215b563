/*
 * Builds the HTTPS test certificates: a trusted authority, a stranger authority and three server
 * identities signed by them. CertificateMaker either runs openssl into a temporary folder, or,
 * when the environment variable names a folder, only reads files of the same names from there.
 * Authorities must be made before the servers they sign, because signing reads the authority's
 * .pem and .key. test_certificates keeps the result in a function-local static, so a successful
 * build happens once per process and every caller shares it.
 */
#include "tests/network/test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <stdexcept>

namespace tessaroll::testing {

namespace {

// Where the certificates were made before the run, by make_test_certificates.sh with the same
// names: the Windows build runs under Wine, where a Windows program cannot wait for the Linux
// openssl command.
const char* const MADE_BEFORE = "TESSAROLL_TEST_CERTIFICATES";

class CertificateMaker {
 public:
  // The temporary folder is needed only when no folder is given, so an invalid one is an error
  // only then.
  CertificateMaker() : given_(qEnvironmentVariable(MADE_BEFORE)) {
    if (given_.isEmpty() && !folder_.isValid()) {
      throw std::runtime_error("no temporary folder for the test certificates");
    }
  }

  // A self-signed certificate authority; returns its name.
  QString authority(const QString& name, const QString& common_name) {
    // With certificates made beforehand nothing runs; the name still finds name.pem and name.key
    // through file().
    if (!given_.isEmpty()) {
      return name;
    }
    // Writes a P-256 key without a passphrase (-nodes) to name.key and a self-signed certificate
    // to name.pem, valid for 2 days and marked as an authority that may sign certificates.
    openssl({"req",
             "-x509",
             "-new",
             "-newkey",
             "ec",
             "-pkeyopt",
             "ec_paramgen_curve:prime256v1",
             "-nodes",
             "-keyout",
             file(name + ".key"),
             "-out",
             file(name + ".pem"),
             "-days",
             "2",
             "-subj",
             "/CN=" + common_name,
             "-addext",
             "basicConstraints=critical,CA:TRUE",
             "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    return name;
  }

  // The authority named here must already exist, since make_server signs with its .pem and .key.
  ServerIdentity server(const QString& name, const QString& host, const QString& authority) {
    if (given_.isEmpty()) {
      make_server(name, host, authority);
    }
    // The key file is parsed as a PEM elliptic-curve key; a null key means it did not parse that
    // way.
    ServerIdentity identity{certificate(name), QSslKey(read(name + ".key"), QSsl::Ec)};
    if (identity.key.isNull()) {
      throw std::runtime_error("cannot load the test key " + name.toStdString());
    }
    return identity;
  }

  // Throws rather than handing a null certificate to a test.
  QSslCertificate certificate(const QString& name) {
    QSslCertificate loaded(read(name + ".pem"));
    if (loaded.isNull()) {
      throw std::runtime_error("cannot load the test certificate " + name.toStdString());
    }
    return loaded;
  }

 private:
  void make_server(const QString& name, const QString& host, const QString& authority) {
    QFile extensions(file(name + ".ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
      throw std::runtime_error("cannot write the certificate extensions");
    }
    // The leaf certificate's extensions are written to a file that the signing step reads through
    // -extfile; for the host "localhost" the last line is "subjectAltName=DNS:localhost".
    extensions.write(
        "basicConstraints=critical,CA:FALSE\n"
        "keyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=serverAuth\n"
        "subjectAltName=DNS:" +
        host.toUtf8() + "\n");
    extensions.close();
    openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", file(name + ".key"), "-out", file(name + ".csr"), "-subj", "/CN=" + host});
    // -CAcreateserial writes a serial file beside the authority's certificate the first time that
    // authority signs.
    openssl({"x509", "-req", "-in", file(name + ".csr"), "-CA", file(authority + ".pem"), "-CAkey",
             file(authority + ".key"), "-CAcreateserial", "-out", file(name + ".pem"), "-days", "2",
             "-extfile", file(name + ".ext")});
  }

  QString file(const QString& name) const {
    // For example, the given folder "/certs" and the name "ca.pem" give "/certs/ca.pem".
    return given_.isEmpty() ? folder_.filePath(name) : given_ + QLatin1Char('/') + name;
  }

  QByteArray read(const QString& name) const {
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly)) {
      throw std::runtime_error("cannot read " + file(name).toStdString());
    }
    return in.readAll();
  }

  static void openssl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // A failure is a run that has not finished within 60 seconds, crashed or exited non-zero; the
    // message carries the arguments and openssl's standard error.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
      throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                               " failed: " + process.errorString().toStdString() + "\n" +
                               process.readAllStandardError().toStdString());
    }
  }

  QString given_;
  QTemporaryDir folder_;
};

TestCertificates make_certificates() {
  CertificateMaker maker;
  // Both authorities are made first, because each server below is signed by one of them.
  const QString ca = maker.authority("ca", "Tessaroll Test CA");
  const QString stranger = maker.authority("stranger", "Unknown Test CA");
  TestCertificates made;
  made.ca = maker.certificate(ca);
  made.localhost = maker.server("localhost", "localhost", ca);
  made.other_host = maker.server("other", "other.example", ca);
  // The same host as `localhost`, so a test can tell a rejected authority apart from a wrong host
  // name.
  made.untrusted = maker.server("untrusted", "localhost", stranger);
  return made;
}

}  // namespace

const TestCertificates& test_certificates() {
  static const TestCertificates made = make_certificates();
  return made;
}

QSslConfiguration server_configuration(const ServerIdentity& identity) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(identity.certificate);
  configuration.setPrivateKey(identity.key);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // the clients show no certificate
  return configuration;
}

}  // namespace tessaroll::testing
