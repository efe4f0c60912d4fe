" VeskScript: .vks scripts, .vkm modules, and files whose #! line names vesk.
autocmd BufNewFile,BufRead *.vks,*.vkm setfiletype vesk
autocmd BufNewFile,BufRead * if getline(1) =~# '^#!.*[/ ]vesk\>' | setfiletype vesk | endif
