// httpfetch <URL> <whole request's limit, ms> [ROOT.pem]: one GET of a document through the
// program's HTTP request, the receive timeout longer than the whole limit (so a server that trickles
// is stopped by the deadline alone). Prints "fetched N bytes" or "failed 0xHR" with the milliseconds
// it took, then ends at once: exit code 0 when the body was read, 1 when not. With ROOT.pem (a
// certificate made by the test), this process, and no other, trusts that root while it runs.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/httpget.h"

namespace {

// The certificate of a PEM file, DER-encoded; empty when there is none.
std::vector<BYTE> ReadCertificate(const char* path) {
  std::string pem;
  if (FILE* file = fopen(path, "rb")) {
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) pem.append(block, n);
    fclose(file);
  }
  DWORD length = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, NULL, &length, NULL, NULL))
    return std::vector<BYTE>();
  std::vector<BYTE> der(length);
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &length, NULL, NULL))
    return std::vector<BYTE>();
  return der;
}

// A root that this process alone trusts while the object lives. Under Wine 8 a root in the user's
// Root store makes a chain to it trusted (the chain engine reads the store when the first chain is
// built), but that store is the prefix's, seen by every test beside this one, and a certificate
// deleted from it through crypt32 stays in the registry. So the user's key is replaced, for this
// process only (RegOverridePredefKey), by a key of its own whose Root store holds the root; the key
// goes with the object.
class CProcessTrustedRoot {
public:
  explicit CProcessTrustedRoot(const char* path)
      : m_keyName("Software\\Tidelark tests\\trusted root " + std::to_string(GetCurrentProcessId())) {
    const std::vector<BYTE> der = ReadCertificate(path);
    if (der.empty() || RegCreateKeyExA(HKEY_CURRENT_USER, m_keyName.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_key,
                                       NULL) != ERROR_SUCCESS)
      return;
    if (RegOverridePredefKey(HKEY_CURRENT_USER, m_key) != ERROR_SUCCESS) return;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    if (store == NULL) return;
    m_bTrusted = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, NULL) != FALSE;
    CertCloseStore(store, 0);
  }
  ~CProcessTrustedRoot() {
    if (m_key == NULL) return;
    RegOverridePredefKey(HKEY_CURRENT_USER, NULL);
    RegCloseKey(m_key);
    RegDeleteTreeA(HKEY_CURRENT_USER, m_keyName.c_str());
  }
  CProcessTrustedRoot(const CProcessTrustedRoot&) = delete;
  CProcessTrustedRoot& operator=(const CProcessTrustedRoot&) = delete;
  bool IsTrusted() const { return m_bTrusted; }

private:
  std::string m_keyName;
  HKEY m_key = NULL;
  bool m_bTrusted = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: httpfetch URL TOTAL_MS [ROOT.pem]\n");
    return 2;
  }
  std::unique_ptr<CProcessTrustedRoot> root;
  if (argc == 4) {
    root.reset(new CProcessTrustedRoot(argv[3]));
    if (!root->IsTrusted()) {
      fprintf(stderr, "the root of %s could not be trusted\n", argv[3]);
      return 2;
    }
  }
  HttpTimeouts timeouts;
  timeouts.total = static_cast<DWORD>(strtoul(argv[2], NULL, 10));
  timeouts.connect = timeouts.total;
  timeouts.receive = timeouts.total * 2;
  SetHttpTimeouts(timeouts);
  const DWORD dwStart = GetTickCount();
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  std::vector<BYTE> body;
  HRESULT hr = get.Open(argv[1]);
  if (SUCCEEDED(hr)) hr = get.ReadBody(body);
  const DWORD dwTook = GetTickCount() - dwStart;
  if (FAILED(hr))
    printf("failed 0x%08lX after %lu ms\n", static_cast<unsigned long>(hr), static_cast<unsigned long>(dwTook));
  else
    printf("fetched %zu bytes after %lu ms\n", body.size(), static_cast<unsigned long>(dwTook));
  fflush(stdout);
  return FAILED(hr) ? 1 : 0;
}
