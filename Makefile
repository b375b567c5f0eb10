# Vexlar: `make run` sets everything up and starts the engine on OpenArena,
# `make test` builds and runs every test.
BUILD      ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
RUN_DIR    ?= run
JOBS       ?= $(shell nproc)
MAP        ?= oa_dm1

.PHONY: all deps build test run ready fuzz clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLAR_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVEXLAR_SANITIZE=ON -DVEXLAR_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	# One run; a failed test runs again only when LeakSanitizer's tracer
	# crashed at exit after it passed (scripts/run-tests.sh): any other
	# failure fails the target.
	sh scripts/run-tests.sh $(TEST_BUILD) $(JOBS)

ready: build
	sh scripts/prepare-run.sh $(BUILD) $(RUN_DIR)

run: ready
	cd $(RUN_DIR) && ./vexlarapp -map $(MAP)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DVEXLAR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh scripts/fuzz.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD)
