(?^abc)|abd|\w+|(?^ +)
