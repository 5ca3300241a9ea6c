#pragma once

// Plain C++ (no Qt), so the daemon's end-to-end tests can use it too.

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace halvane::test {

// One service as `avahi-browse -rtp` resolves it.
struct BrowsedService {
    std::string interfaceName;
    std::string protocol;
    std::string name;
    std::string type;
    std::string domain;
    std::string host;
    std::string address;
    int port = 0;
    std::vector<std::string> txt;
};

// An Avahi daemon of the test's own, so DNS-SD announcements can be checked without reaching
// any network. It runs in a network namespace whose only network is a veth pair (Avahi ignores
// loopback), and a mount namespace with a private /run (its pid file and socket) and no static
// services of the machine. It speaks D-Bus on a system bus of its own, whose socket lives in the
// test's temporary directory: programs reach it through busAddress() from any namespace, and
// nothing they announce leaves the veth pair. Needs root; skipReason() says why it could not run.
// Everything it started ends with the object, or with the test process.
class PrivateAvahi {
public:
    // The host name Avahi announces, and its address on the veth pair.
    static constexpr const char* kHostName = "halvane-test";
    static constexpr const char* kAddress = "10.213.0.1";

    PrivateAvahi() { start(); }
    ~PrivateAvahi() { stop(); }
    PrivateAvahi(const PrivateAvahi&) = delete;
    PrivateAvahi& operator=(const PrivateAvahi&) = delete;

    // Empty when Avahi runs.
    const std::string& skipReason() const { return _skipReason; }
    // For DBUS_SYSTEM_BUS_ADDRESS.
    std::string busAddress() const { return "unix:path=" + (_dir / "bus").string(); }

    // The services of one type that Avahi knows now, resolved.
    std::vector<BrowsedService> browse(const std::string& type) const {
        const std::string command = "DBUS_SYSTEM_BUS_ADDRESS='" + busAddress() +
                                    "' timeout 20 avahi-browse -rtp '" + type + "' 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return {};
        std::string output;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        ::pclose(pipe);
        return parseBrowse(output);
    }

    // Browses until pred holds for what it finds; false when it does not within the time.
    bool waitFor(const std::string& type, const std::function<bool(const std::vector<BrowsedService>&)>& pred,
                 std::chrono::seconds timeout = std::chrono::seconds(30)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            if (pred(browse(type)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // `avahi-browse -p` output: "+" adds a service, "-" removes it, "=" resolves it. Names are
    // escaped as \DDD (a decimal byte) and \X.
    static std::vector<BrowsedService> parseBrowse(const std::string& output) {
        std::map<std::string, BrowsedService> resolved;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            const std::vector<std::string> fields = split(line);
            if (fields.size() < 6)
                continue;
            const std::string key = fields[1] + ";" + fields[2] + ";" + fields[3] + ";" + fields[4];
            if (fields[0] == "-") {
                resolved.erase(key);
            } else if (fields[0] == "=" && fields.size() >= 10) {
                BrowsedService service{fields[1], fields[2], fields[3], fields[4],
                                       fields[5], fields[6], fields[7], std::atoi(fields[8].c_str()),
                                       {}};
                service.txt = txtStrings(fields.size() > 9 ? fields[9] : "");
                resolved[key] = service;
            }
        }
        std::vector<BrowsedService> services;
        for (auto& [key, service] : resolved)
            services.push_back(service);
        return services;
    }

private:
    static std::vector<std::string> split(const std::string& line) {
        std::vector<std::string> fields(1);
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == ';') {
                fields.emplace_back();
            } else if (c == '\\' && i + 3 < line.size() &&
                       std::isdigit(static_cast<unsigned char>(line[i + 1])) &&
                       std::isdigit(static_cast<unsigned char>(line[i + 2])) &&
                       std::isdigit(static_cast<unsigned char>(line[i + 3]))) {
                fields.back() += static_cast<char>(std::stoi(line.substr(i + 1, 3)));
                i += 3;
            } else if (c == '\\' && i + 1 < line.size()) {
                fields.back() += line[++i];
            } else {
                fields.back() += c;
            }
        }
        return fields;
    }

    // "\"mode=inapp\" \"version=2.2.0\"" as its strings.
    static std::vector<std::string> txtStrings(const std::string& field) {
        std::vector<std::string> strings;
        bool inside = false;
        for (char c : field) {
            if (c == '"') {
                inside = !inside;
                if (inside)
                    strings.emplace_back();
            } else if (inside) {
                strings.back() += c;
            }
        }
        return strings;
    }

    static bool installed(const std::string& program) {
        const char* path = std::getenv("PATH");
        std::istringstream dirs(std::string(path ? path : "") + ":/usr/sbin:/sbin");
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
                return true;
        return false;
    }

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(_dir / name) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream file(_dir / name);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    void start() {
        if (::geteuid() != 0) {
            _skipReason = "a private Avahi needs root for its network namespace";
            return;
        }
        for (const char* program :
             {"unshare", "ip", "dbus-daemon", "avahi-daemon", "avahi-browse", "timeout"})
            if (!installed(program)) {
                _skipReason = std::string(program) + " is not installed";
                return;
            }
        std::string pattern = (std::filesystem::temp_directory_path() / "halvane-avahi.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            _skipReason = "no temporary directory";
            return;
        }
        _dir = pattern;
        std::filesystem::create_directories(_dir / "services");
        writeConfiguration();

        int input[2];
        if (::pipe(input) != 0) {
            _skipReason = "no pipe";
            return;
        }
        const std::string script = (_dir / "namespace.sh").string();
        const std::string dir = _dir.string();
        const std::string log = (_dir / "namespace.log").string();
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
            ::close(input[1]);
            ::freopen(log.c_str(), "w", stdout);
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
            // A child that outlives unshare (killed) is told to end.
            ::execlp("unshare", "unshare", "--fork", "--kill-child=SIGTERM", "--mount", "--net",
                     "--propagation", "private", "sh", script.c_str(), dir.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        _input = input[1];
        if (_pid < 0) {
            _skipReason = "cannot fork";
            return;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(_dir / "ready")) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                const std::string reason = read("failed");
                _skipReason = "this machine cannot run a private Avahi: " +
                              (reason.empty() ? read("namespace.log") : reason);
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                _skipReason = "the private Avahi did not start within 30 s: " + read("avahi.log");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void writeConfiguration() const {
        write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + (_dir / "bus").string() +
                              R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)");
        write("avahi.conf", std::string(R"([server]
host-name=)") + kHostName + R"(
use-ipv4=yes
use-ipv6=no
allow-interfaces=hv0
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)");
        // Runs inside the new namespaces; the test holds its standard input, and its end (the
        // test finished or died) ends everything started here.
        write("namespace.sh", std::string(R"sh(set -u
dir=$1
# A job in the background reads /dev/null unless given the test's input explicitly.
exec 3<&0
fail() { echo "$*" > "$dir/failed"; exit 1; }
mount -t tmpfs -o mode=0755 tmpfs /run || fail "no private /run"
if [ -d /etc/avahi/services ]; then
  mount --bind "$dir/services" /etc/avahi/services || fail "cannot hide the machine's Avahi services"
fi
ip link set lo up
ip link add hv0 type veth peer name hv1 2>"$dir/ip.log" || fail "no veth pair in a network namespace: $(cat "$dir/ip.log")"
ip link set hv1 up && ip link set hv0 up && ip addr add )sh") +
                                  kAddress + R"sh(/24 dev hv0 || fail "cannot set up the veth pair"
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
bus=$!
avahi=
finish() { [ -n "$avahi" ] && kill "$avahi" 2>/dev/null; kill "$bus" 2>/dev/null; wait; exit "${1:-0}"; }
trap 'finish 0' TERM INT HUP
i=0
until [ -S "$dir/bus" ]; do
  i=$((i+1))
  [ $i -gt 400 ] && { echo "D-Bus did not start: $(cat "$dir/bus.log")" > "$dir/failed"; finish 1; }
  sleep 0.05
done
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" avahi-daemon -f "$dir/avahi.conf" --no-drop-root --no-chroot \
  --no-rlimits --no-proc-title >"$dir/avahi.log" 2>&1 &
avahi=$!
until grep -q 'Server startup complete' "$dir/avahi.log"; do
  if ! kill -0 "$avahi" 2>/dev/null; then
    avahi=
    echo "avahi-daemon ended: $(cat "$dir/avahi.log")" > "$dir/failed"
    finish 1
  fi
  sleep 0.05
done
touch "$dir/ready"
cat <&3 >/dev/null &
wait $!
finish 0
)sh");
    }

    void stop() {
        if (_input >= 0)
            ::close(_input);
        _input = -1;
        if (_pid > 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status = 0;
            while (::waitpid(_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(_pid, SIGKILL);
                    ::waitpid(_pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            _pid = -1;
        }
        if (!_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(_dir, ignored);
        }
    }

    std::filesystem::path _dir;
    std::string _skipReason;
    pid_t _pid = -1;
    int _input = -1;
};

} // namespace halvane::test
