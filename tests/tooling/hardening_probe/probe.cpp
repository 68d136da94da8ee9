// Enough code for the stack protector and the fortified build to have something to do.
int sum_of(const int* values, int count) {
    int buffer[64];
    int total = 0;
    for (int i = 0; i < count && i < 64; ++i) buffer[i] = values[i];
    for (int i = 0; i < count && i < 64; ++i) total += buffer[i];
    return total;
}
