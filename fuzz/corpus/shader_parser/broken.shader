/* a block comment { with braces }
   over two lines */
textures/broken/unclosed
{
	cull
	{
		map
		tcmod transform 1 2
		animmap
		rgbgen wave sin 0.5
		blendfunc
		alphafunc
	}
textures/broken/next
{
	unknownkeyword 1 2 3
	{
		map textures/broken/next.tga
		rgbgen wave xx yy
	}
}
}
}
{
	map orphan
}
textures/broken/last
{
	{
		map textures/broken/last
