
*ú2weights
*2biases