// Hands the heap's freed memory back to the system, for a resident program after start-up.
#pragma once

void return_free_heap_to_system();
