#!/usr/bin/env bash
# scripts/check-threads on small trees of its own: each way to make a thread in a file the page does not name
# fails it, and naming the file, or making no thread, passes.
#   tests/scripts/check-threads-test.sh SCRIPT
set -euo pipefail
script=${1:?usage: check-threads-test.sh SCRIPT}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
# expect PASS|FAIL CODE [NAMED]: a tree with app/model/Worker.cpp holding CODE, and docs/threads.md naming NAMED.
expect() {
    local want=$1 code=$2 named=${3:-}
    rm -rf "$root"/*
    mkdir -p "$root/app/model" "$root/core" "$root/docs"
    printf '%s\n' "# Threads" "${named:+| worker | \`$named\` |}" >"$root/docs/threads.md"
    printf '%s\n' '#include <thread>' "void run() { $code }" >"$root/app/model/Worker.cpp"
    local got=PASS
    "$script" "$root" >/dev/null 2>&1 || got=FAIL
    if [ "$got" != "$want" ]; then
        echo "check-threads-test: '$code' with '${named:-nothing}' named: expected $want, got $got" >&2
        failures=$((failures + 1))
    fi
}

expect FAIL 'std::thread([] {}).detach();'
expect FAIL 'std::jthread worker([] {});'
expect FAIL 'LeavableThread thread; thread.start([](LeavableThread::Gate &) {});'
expect FAIL 'LeavableThread::Gate *gate = nullptr;'
expect FAIL 'DetachedThreads::callEachWithin<int>(2, call, bound);'
expect FAIL 'ExtraThreads extra(waits, 4); extra.add(threads, loop);'
expect FAIL 'auto done = std::async(std::launch::async, work);'
expect PASS 'LeavableThread thread;' Worker.cpp
expect PASS 'DetachedThreads::callEachWithin<int>(2, call, bound);' Worker.cpp
expect PASS 'const auto id = std::this_thread::get_id(); std::thread::hardware_concurrency();'
expect PASS '// LeavableThread would do this'
expect PASS 'const DetachedThreads::Running running;'
exit $((failures > 0))
