// The content tools: `quillhost content build`, `quillhost serve`,
// `quillhost pack` and `quillhost make-bytes`.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <stop_token>
#include <thread>

#include "app/commands.h"
#include "content_update/version_file.h"
#include "host/host.h"
#include "platform/content/content.h"
#include "platform/quillrun/quillrun.h"

namespace quillhost {
namespace {

struct BuildArgs {
  std::string Source, Out, SignKey;
  /// With a version the release goes to OUT/<version> and OUT/Version.txt
  /// names it; without one OUT holds the build itself.
  std::string Version;
  // Matches the default port of `quillhost serve`, so a release built with --version is found here
  // when OUT is served without a --port.
  std::string ResUrl = "http://127.0.0.1:" + std::to_string(content::kDefaultServePort);
  bool Unsigned = false;
};

int BuildContent(const BuildArgs& args) {
  content::BuildOptions options;
  options.SignKey = args.SignKey;
  // Catalogs are signed unless asked otherwise: with no key given, one made
  // on first use in keys/ beside OUT (never inside it, which is served).
  if (options.SignKey.empty() && !args.Unsigned) {
    const std::filesystem::path keys = std::filesystem::absolute(args.Out).parent_path() / "keys";
    options.SignKey = keys / "catalog_sign.pem";
    // Only the private key file is looked for, so later builds sign with the same pair and a
    // verify key already handed out keeps matching.
    if (!std::filesystem::exists(options.SignKey)) {
      std::filesystem::create_directories(keys);
      content::GenerateSigningKeyPair(options.SignKey, keys / "catalog_verify.pem");
      std::cout << "made the catalog key pair " << options.SignKey.string() << " / "
                << (keys / "catalog_verify.pem").string() << "\n";
    }
  }
  // Text tables ship enciphered when the built-in "EncryptionRules" say so;
  // the host deciphers them with the same rules when it reads them.
  options.TransformTextTable = [](std::string_view, std::string_view text) {
    return Encryption::Encrypt(text);
  };
  // With OUT `dist` and version `1.2` the build goes to dist/1.2; with no version it goes straight
  // into dist.
  const std::filesystem::path out =
      args.Version.empty() ? std::filesystem::path(args.Out) : std::filesystem::path(args.Out) / args.Version;
  auto result = content::BuildContent(args.Source, out, options);
  std::cout << "built " << result.BundleFiles.size() << " bundles into " << out.string()
            << ", catalog hash " << result.CatalogHash << "\n";
  // Comes after the build has returned, so an exception there leaves any earlier Version.txt
  // untouched.
  if (!args.Version.empty()) {
    PublishVersionFile(std::filesystem::path(args.Out) / "Version.txt", args.ResUrl, args.Version);
    std::cout << "Version.txt now names release " << args.Version << " at " << args.ResUrl << "/"
              << args.Version << "\n";
  }
  return 0;
}

// At namespace scope because the signal handlers have no captures and can reach only static state.
// A stop request cannot be withdrawn, so a second Serve in the same process would get a token
// already stopped.
std::stop_source g_serveStop;

struct ServeArgs {
  std::string Dir;
  int Port = content::kDefaultServePort;
};

int Serve(const ServeArgs& args) {
  // Installed before serving starts: a signal that comes early is remembered by the stop source,
  // and the token passed below already carries it.
  std::signal(SIGINT, [](int) { g_serveStop.request_stop(); });
  std::signal(SIGTERM, [](int) { g_serveStop.request_stop(); });
  content::ServeOptions options;
  options.Port = args.Port;
  options.OnListening = [&](int port) {
    // Prints the port from the callback, since args.Port is still 0 when --port 0 asked for any
    // free one. The flush lets a program reading through a pipe see the address while the server
    // runs.
    std::cout << "serving " << args.Dir << " on http://127.0.0.1:" << port << "\n" << std::flush;
  };
  content::ServeFolder(args.Dir, options, g_serveStop.get_token());
  return 0;
}

struct PackArgs {
  std::string Source, Out, Symbols, SignKey, GenKeyDir;
};

// Two modes share this command: a key folder makes it write the pair and return at once, leaving
// the packing options unread.
int Pack(const PackArgs& args) {
  if (!args.GenKeyDir.empty()) {
    quillrun::GenerateKeyPair(args.GenKeyDir);
    std::cout << "wrote a key pair into " << args.GenKeyDir << "\n";
    return 0;
  }
  // Checked here and not by the parser, because --gen-key is valid without either option. Exit
  // code 2 sets wrong usage apart from the 1 that main returns for an exception.
  if (args.Source.empty() || args.Out.empty()) {
    std::cerr << "quillhost pack: --src and --out are required (or --gen-key DIR)\n";
    return 2;
  }
  quillrun::PackOptions options;
  options.SignKeyFile = args.SignKey;
  options.WithSymbols = !args.Symbols.empty();
  auto packed = quillrun::PackAssembly(args.Source, options);
  quillrun::WritePackedAssembly(packed, args.Out, args.Symbols);
  std::cout << "packed " << args.Source << " into " << args.Out
            << (args.SignKey.empty() ? " (unsigned)" : " (signed)") << "\n";
  return 0;
}

struct MakeBytesArgs {
  std::string ProjectRoot = ".";
};

// Runs during static initialisation, so the setups are in place before main calls AddCommands.
// Nothing refers to this constant by name, so link its object file directly; a linker may leave it
// out when it sits in a static library.
const bool kRegistered = [] {
  RegisterCommand([](CLI::App& app) {
    // The parser keeps references to these fields and fills them only after the setup has
    // returned. The runner shares ownership, and Runners() keeps the runner, so the fields outlive
    // parsing.
    auto args = std::make_shared<BuildArgs>();
    auto* contentCmd = app.add_subcommand("content", "Content tools");
    auto* build = contentCmd->add_subcommand(
        "build", "Turn a content tree into bundles, catalog.json, catalog.hash and settings.json");
    build->add_option("SRC", args->Source, "Content tree")->required()->check(CLI::ExistingDirectory);
    build->add_option("OUT", args->Out, "Output folder")->required();
    auto* signKey = build->add_option("--sign-key", args->SignKey,
                                      "Ed25519 private key (PEM) that signs the catalog (default: keys/ beside OUT, "
                                      "made on first use)")
                        ->check(CLI::ExistingFile);
    // Given together with --sign-key this is a parse error, so BuildContent never has to choose
    // between the two.
    build->add_flag("--unsigned", args->Unsigned, "Write no catalog signature")->excludes(signKey);
    build->add_option("--version", args->Version,
                      "Release name: build into OUT/VERSION and point OUT/Version.txt at it");
    build->add_option("--res-url", args->ResUrl, "With --version: the URL at which OUT is served")
        ->capture_default_str();
    // Without this, a bare `quillhost content` would parse and its runner would call BuildContent
    // with empty paths.
    contentCmd->require_subcommand(1);
    // The runner is found through the selected subcommand, which is `content`.
    return [args] { return BuildContent(*args); };
  });
  RegisterCommand([](CLI::App& app) {
    auto args = std::make_shared<ServeArgs>();
    auto* cmd = app.add_subcommand("serve", "Serve a folder over HTTP on 127.0.0.1 (range requests supported)");
    cmd->add_option("DIR", args->Dir, "Folder to serve")->required()->check(CLI::ExistingDirectory);
    cmd->add_option("--port", args->Port, "Port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535));
    return [args] { return Serve(*args); };
  });
  RegisterCommand([](CLI::App& app) {
    auto args = std::make_shared<PackArgs>();
    auto* cmd = app.add_subcommand("pack", "Compile Lua sources into a signed script assembly, or make a key pair");
    cmd->add_option("--src", args->Source, "Folder of .lua modules")->check(CLI::ExistingDirectory);
    cmd->add_option("--out", args->Out, "Assembly file to write");
    cmd->add_option("--symbols", args->Symbols, "Symbol file to write beside it");
    cmd->add_option("--sign-key", args->SignKey, "Ed25519 private key (PEM) that signs the assembly")
        ->check(CLI::ExistingFile);
    cmd->add_option("--gen-key", args->GenKeyDir, "Write a new key pair into this folder and stop");
    return [args] { return Pack(*args); };
  });
  RegisterCommand([](CLI::App& app) {
    auto args = std::make_shared<MakeBytesArgs>();
    auto* cmd = app.add_subcommand(
        "make-bytes", "Encrypt the plain script assembly of a project folder into its release asset");
    cmd->add_option("PROJECT", args->ProjectRoot, "Project folder (default: the working directory)")
        ->check(CLI::ExistingDirectory);
    return [args] { return HotDll::Core::DLLMgr::MakeBytes(args->ProjectRoot) ? 0 : 1; };
  });
  return true;
}();

}  // namespace
}  // namespace quillhost
