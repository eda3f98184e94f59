namespace oz {
void placeholder() {}
} // namespace oz
