// A private header of the probe tree (tests/layering/private_headers.sh).
#pragma once
