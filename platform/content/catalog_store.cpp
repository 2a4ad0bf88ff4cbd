/*
 * Keeps a downloaded catalog on disk and the locators of the catalog in force in memory, and
 * answers asset and bundle lookups from those locators. A download passes through Accept: hash,
 * signature, parse, write to disk, then the switch in PutInForce, so a throw before that last step
 * leaves the old locators in place. LoadStored repeats the checks on the files of an earlier run
 * and returns false when they cannot be used.
 */
#include "platform/content/detail/catalog_store.h"

#include <algorithm>
#include <fstream>

#include "platform/content/asset_system.h"
#include "platform/content/signing.h"

namespace content::detail {

namespace fs = std::filesystem;

// Strips white space at the end but not at the start: 64 digits plus " \r\n" is 67 bytes, trimmed
// to 64 and taken, while a leading space leaves 65 and is refused. Upper case is refused because
// hashes are compared as text.
std::optional<std::string> ReadCatalogHash(std::string_view body) {
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back()))) body.remove_suffix(1);
  bool hex = body.size() == 64 && std::all_of(body.begin(), body.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
             });
  if (!hex) return std::nullopt;
  return std::string(body);
}

CatalogStore::CatalogStore(fs::path dir, std::string verifyKeyPem, ResourceLocator::IdTransform transform)
    : m_dir(std::move(dir)), m_verifyKeyPem(std::move(verifyKeyPem)), m_transform(std::move(transform)) {}

void CatalogStore::CheckSignature(const std::string& json, const std::optional<std::string>& signature,
                                  const std::string& where) const {
  // An empty key turns signature checking off, even when a signature was given.
  if (m_verifyKeyPem.empty()) return;
  if (!signature) throw CatalogError("catalog " + where + " has no signature");
  if (!VerifyHex(m_verifyKeyPem, json, *signature)) throw CatalogError("catalog " + where + " has a wrong signature");
}

// The hash must change together with the locators: CheckForCatalogUpdates compares it with the
// server's to decide whether there is news. Code still holding the old shared locator keeps it
// alive past the clear.
void CatalogStore::PutInForce(const Catalog& catalog, const std::string& hash) {
  m_locators.clear();
  m_locators.push_back(std::make_shared<const ResourceLocator>(ResourceLocator::FromCatalog(catalog, m_transform)));
  m_currentHash = hash;
}

bool CatalogStore::LoadStored(const std::function<void(const std::string&)>& warn) {
  fs::path json = m_dir / "catalog.json", hash = m_dir / "catalog.hash", sig = m_dir / "catalog.sig";
  std::error_code ec;
  // Either file missing is no error and gives no warning. Store writes the hash last, so its
  // absence also marks a store that was cut short.
  if (!fs::exists(json, ec) || !fs::exists(hash, ec)) return false;
  try {
    std::string text = ReadFileText(json);
    std::string expected = ReadFileText(hash);
    if (Sha256Hex(text) != expected) throw CatalogError("cached catalog does not match its hash");
    std::optional<std::string> signature;
    if (fs::exists(sig, ec)) signature = ReadFileText(sig);
    CheckSignature(text, signature, json.string());
    PutInForce(Catalog::Parse(text, json.string()), expected);
    return true;
  } catch (const std::exception& e) {
    warn(std::string(e.what()) + "; using the built-in catalog");
    // The error_code overloads keep a failed removal from throwing out of this handler.
    fs::remove(json, ec);
    fs::remove(hash, ec);
    fs::remove(sig, ec);
    return false;
  }
}

void CatalogStore::Accept(const std::string& json, const std::string& hash,
                          const std::optional<std::string>& signature, const std::string& where) {
  if (Sha256Hex(json) != hash) throw CatalogError("catalog " + where + " does not match its hash");
  CheckSignature(json, signature, where);
  Catalog catalog = Catalog::Parse(json, where);
  // Written before the switch: if the disk fails, memory keeps the old catalog.
  Store(json, hash, signature);
  PutInForce(catalog, hash);
}

void CatalogStore::Store(const std::string& json, const std::string& hash,
                         const std::optional<std::string>& signature) {
  fs::create_directories(m_dir);
  auto write = [&](const std::string& name, const std::string& bytes) {
    // Written beside the target and renamed, so a half-written file never bears the final name.
    // The inner block closes the stream before the rename.
    fs::path tmp = m_dir / (name + ".tmp");
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, m_dir / name);
  };
  std::error_code ec;
  // The hash file last: without it a half-stored catalog is never used.
  fs::remove(m_dir / "catalog.hash", ec);
  write("catalog.json", json);
  if (signature) write("catalog.sig", *signature);
  else fs::remove(m_dir / "catalog.sig", ec);
  write("catalog.hash", hash);
}

const AssetLocation* CatalogStore::FindAsset(const std::string& address, const ResourceLocator** owner) const {
  for (const auto& locator : m_locators) {
    for (const AssetLocation* a : locator->Locate(address)) {
      // Locate also answers to labels and bundle names, so a match counts only when the address
      // itself is the one asked for.
      if (a->Address == address) {
        *owner = locator.get();
        return a;
      }
    }
  }
  return nullptr;
}

// Bundles come in the order first met, once per SHA-256, so two names with the same content give
// one location. UseFirst and None stop after the first key, and an unknown key throws before that
// stop.
std::vector<BundleLocation> CatalogStore::BundlesFor(const std::vector<std::string>& keys, MergeMode mode) const {
  std::vector<std::set<std::string>> perKey;
  std::vector<BundleLocation> ordered;
  std::set<std::string> seen;
  for (const auto& key : keys) {
    std::set<std::string> mine;
    bool known = false;
    for (const auto& locator : m_locators) {
      for (const AssetLocation* a : locator->Locate(key)) {
        // Set before the bundle lookup: a key whose asset has no bundle here is still known.
        known = true;
        const BundleLocation* b = locator->Bundle(a->Bundle);
        if (!b) continue;
        mine.insert(b->Sha256);
        if (seen.insert(b->Sha256).second) ordered.push_back(*b);
      }
    }
    if (!known) throw std::runtime_error("no content location for the key \"" + key + "\"");
    perKey.push_back(std::move(mine));
    if (mode == MergeMode::UseFirst || mode == MergeMode::None) break;
  }
  // Keeps the bundles each key needs. With keys needing {x, y} and {y, z}, ordered holds x, y, z;
  // x is missing from the second set and z from the first, so y remains.
  if (mode == MergeMode::Intersection && !perKey.empty()) {
    std::erase_if(ordered, [&](const BundleLocation& b) {
      return std::any_of(perKey.begin(), perKey.end(), [&](const auto& s) { return !s.contains(b.Sha256); });
    });
  }
  return ordered;
}

std::set<std::string> CatalogStore::BundleHashes() const {
  std::set<std::string> hashes;
  for (const auto& locator : m_locators) {
    for (const auto& b : locator->Bundles()) hashes.insert(b.Sha256);
  }
  return hashes;
}

}  // namespace content::detail
