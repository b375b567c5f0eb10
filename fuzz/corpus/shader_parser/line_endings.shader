models/crlf
{
	nomipmaps
	nopicmip
	{
		map models/crlf.tga
		BLENDFUNC GL_ONE GL_ZERO
	}
}models/cr{	{		videomap video/intro.roq		hsurface dynamic_texture	}}