# make play | make test | make build | make setup   (SANITIZE=1 for an address + UB sanitizer build)
SHELL := /bin/bash
JOBS ?= $(shell nproc)

PACKAGES := libboost1.81-dev nlohmann-json3-dev libfmt-dev libssl-dev libcurl4-openssl-dev libsqlite3-dev \
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev libgl-dev libgl1-mesa-dri libglm-dev \
  fonts-dejavu-core xvfb xauth xdotool \
  cmake g++ make perl libgtest-dev libgmock-dev libbenchmark-dev

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
else
BUILD_DIR ?= build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: setup build test play bench clean

setup:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $(PACKAGES); \
	fi

build: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# What the backend would send: timed interstitials, the rewarded offers, the rivals. REMOTE_CONFIG= plays with
# none (every ad delay 0: interstitials back to back), or with what the data directory kept from the last run.
REMOTE_CONFIG ?= assets/remote_config.json

play: build
	./$(BUILD_DIR)/game $(if $(REMOTE_CONFIG),--remote-config $(REMOTE_CONFIG)) $(ARGS)

bench: build
	./$(BUILD_DIR)/bench/benchmarks

clean:
	rm -rf build build-sanitize
