/*
 * Makes a throwaway CA and a server certificate signed by it, and writes them as PEM files. Each
 * certificate is filled in by NewCert, given its issuer and extensions, and signed last, because
 * the signature covers everything before it. The CA's private key exists only in memory during the
 * call, so nothing more can be signed with it afterwards. Failures caught by Check end the call
 * with an exception, and the owning pointers release the OpenSSL objects.
 */
#include "platform/sdk/dev_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <arpa/inet.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace sdk {
namespace {

namespace fs = std::filesystem;

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("cannot make the development certificates: ") + what);
}

// P-256 keys: quick to make, and every TLS stack speaks them.
Key NewKey() {
  std::unique_ptr<EVP_PKEY_CTX, Free> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
  Check(ctx && EVP_PKEY_keygen_init(ctx.get()) > 0 &&
            EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), NID_X9_62_prime256v1) > 0,
        "key set-up");
  EVP_PKEY* key = nullptr;
  Check(EVP_PKEY_keygen(ctx.get(), &key) > 0, "key generation");
  return Key(key);
}

// Takes the value in OpenSSL's configuration syntax. Key identifiers are worked out from the two
// certificates in the context, so the subject's public key must be set before "hash", and the
// issuer must have its own identifier before "keyid:always". A self-signed certificate passes
// itself as issuer.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "an extension");
  // The certificate takes a copy, so this one is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert NewCert(EVP_PKEY* key, const std::string& commonName, long serial) {
  Cert cert(X509_new());
  Check(cert != nullptr, "a certificate");
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour back tolerates a client whose clock is slow; the end is seven days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

bool IsAddress(const std::string& name) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// Writes the certificate if there is one, otherwise the key, unencrypted. The result is kept so
// that the file is closed before Check can throw.
void WritePem(const fs::path& file, X509* cert, EVP_PKEY* key) {
  FILE* out = std::fopen(file.c_str(), "wb");
  Check(out != nullptr, "a PEM file");
  const bool ok = cert ? PEM_write_X509(out, cert) == 1
                       : PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(out);
  Check(ok, "a PEM file");
}

}  // namespace

DevCertificates MakeDevCertificates(const fs::path& dir, const std::vector<std::string>& names) {
  // Comes first because names.front() below needs an entry, and so that nothing is created on disk
  // for an empty list.
  Check(!names.empty(), "no server name");
  fs::create_directories(dir);
  Key caKey = NewKey();
  Cert ca = NewCert(caKey.get(), "quillhost development CA", 1);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "the CA signature");

  Key serverKey = NewKey();
  Cert server = NewCert(serverKey.get(), names.front(), 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  std::string altNames;
  for (const std::string& name : names) {
    if (!altNames.empty()) altNames += ',';
    altNames += (IsAddress(name) ? "IP:" : "DNS:") + name;
  }
  AddExtension(server.get(), ca.get(), NID_subject_alt_name, altNames);
  AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "the server signature");

  DevCertificates out{dir / "dev-ca.pem", dir / "server.pem", dir / "server-key.pem"};
  WritePem(out.CaFile, ca.get(), nullptr);
  WritePem(out.CertFile, server.get(), nullptr);
  WritePem(out.KeyFile, nullptr, serverKey.get());
  fs::permissions(out.KeyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  return out;
}

}  // namespace sdk
